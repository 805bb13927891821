#!/usr/bin/perl
# Writes the benchmark payload: a tree of nested folders holding a given number of files of
# pseudo-random, incompressible content with a given total size. Everything (folder layout,
# names, sizes, bytes) follows from the seed, so the same arguments give the same tree on
# any machine. Names are plain ASCII (some with spaces) so that every installer keeps them.
#   make-payload.pl <seed> <files> <total bytes> <output folder> <manifest file>
# The manifest lists "relative/path<TAB>size" per file, sorted bytewise.
use strict;
use warnings;
use Digest::SHA qw(sha512);
use File::Path qw(make_path);

@ARGV == 5 or die "usage: make-payload.pl <seed> <files> <total bytes> <folder> <manifest>\n";
my ($seed, $file_count, $total, $out, $manifest) = @ARGV;
$file_count >= 1 && $total >= 0 or die "make-payload: bad counts\n";

# Layout decisions come from one SHA-512 stream, the content from another per file.
my ($pool, $counter) = ('', 0);
sub rand_u32 {
  if (length($pool) < 4) { $pool = sha512(pack('a*NN', 'layout', $seed, $counter++)); }
  my $v = unpack('N', substr($pool, 0, 4));
  substr($pool, 0, 4) = '';
  return $v;
}
sub rand_unit { return rand_u32() / 4294967296; }
sub pick { my $list = shift; return $list->[rand_u32() % @$list]; }

my @words = qw(bin lib res data assets plugins locale cache docs fonts images shaders
               modules scripts config themes sounds maps tools help);
my @exts = qw(dll dat bin png txt xml cfg pak json ttf);

# Folders: each new one hangs below a random earlier one that is not too deep.
my $folder_count = int($file_count / 15) + 1;
my @folders = ({ path => '', depth => 0 });
for my $k (1 .. $folder_count) {
  my $parent;
  do { $parent = $folders[rand_u32() % @folders] } while ($parent->{depth} >= 5);
  my $word = pick(\@words);
  $word = ucfirst($word) if rand_u32() % 3 == 0;
  my $name = ($k % 7 == 0) ? "$word $k" : "$word-$k";
  my $path = $parent->{path} eq '' ? $name : "$parent->{path}/$name";
  push @folders, { path => $path, depth => $parent->{depth} + 1 };
}

# Sizes: log-uniform weights (many small files, a few large ones) scaled to the exact total;
# every hundredth file is empty.
my (@weights, $weight_sum);
for my $i (0 .. $file_count - 1) {
  my $w = ($i % 100 == 99) ? 0 : exp(rand_unit() * log(8192));
  push @weights, $w;
  $weight_sum += $w;
}
$weight_sum > 0 or die "make-payload: no non-empty file\n";
my @sizes = map { int($_ * $total / $weight_sum) } @weights;
my $rest = $total;
$rest -= $_ for @sizes;
for (my $i = 0; $rest > 0; $i = ($i + 1) % $file_count) {
  next unless $weights[$i] > 0;
  $sizes[$i]++;
  $rest--;
}

my @entries;
for my $i (0 .. $file_count - 1) {
  my $folder = $folders[rand_u32() % @folders]{path};
  my $name = sprintf('%s_%04d.%s', pick(\@words), $i, pick(\@exts));
  push @entries, [$folder eq '' ? $name : "$folder/$name", $sizes[$i], $i];
}

make_path($out);
for my $f (@folders) { make_path("$out/$f->{path}") if $f->{path} ne ''; }
my $chunk = 65536;
for my $e (@entries) {
  my ($rel, $size, $index) = @$e;
  open(my $fh, '>:raw', "$out/$rel") or die "make-payload: $out/$rel: $!\n";
  my $block = 0;
  for (my $left = $size; $left > 0; $left -= $chunk) {
    my $n = $left < $chunk ? $left : $chunk;
    my $first = $block;
    $block += int(($n + 63) / 64);
    my $data = join('', map { sha512(pack('a*NNN', 'data', $seed, $index, $_)) } $first .. $block - 1);
    print $fh substr($data, 0, $n) or die "make-payload: write $rel: $!\n";
  }
  close($fh) or die "make-payload: close $rel: $!\n";
}

open(my $mf, '>', $manifest) or die "make-payload: $manifest: $!\n";
print $mf "$_->[0]\t$_->[1]\n" for sort { $a->[0] cmp $b->[0] } @entries;
close($mf) or die "make-payload: $manifest: $!\n";
