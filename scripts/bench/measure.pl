#!/usr/bin/perl
# Runs one command of a benchmark run under Wine and measures it: the wall time from the
# start until the prefix's wineserver has ended (`wineserver -w`), and the peak of the summed
# PSS of every process that belongs to the run. Wine spreads one program over several
# processes (wineserver, services.exe, winedevice, the program), so a process belongs to the
# run when its environment holds WINEPREFIX=<the run's prefix>. On timeout the prefix's
# wineserver is killed (`wineserver -k`), which ends that prefix's processes only.
#   measure.pl <prefix> <wineserver> <interval ms> <timeout s> -- <command> [args...]
# Prints one line: elapsed=<s> exit=<code> timeout=<0|1> peak_pss_kib=<n> peak_procs=<n>
#   samples=<n> names=<comma-separated process names seen>
use strict;
use warnings;
use POSIX qw(WNOHANG);
use Time::HiRes qw(time sleep);

my ($prefix, $wineserver, $interval_ms, $timeout) = splice(@ARGV, 0, 4);
shift @ARGV if @ARGV && $ARGV[0] eq '--';
defined $timeout && @ARGV or die "usage: measure.pl <prefix> <wineserver> <ms> <s> -- cmd...\n";
my $marker = "WINEPREFIX=$prefix";
my $clock_ticks = POSIX::sysconf(POSIX::_SC_CLK_TCK()) || 100;

sub slurp {
  my $path = shift;
  open(my $fh, '<:raw', $path) or return undef;
  local $/;
  my $data = <$fh>;
  close($fh);
  return $data;
}

# A pid is only judged once per process instance (pid and start time): the environment a
# process starts with does not change, and Wine's children inherit it from fork on.
sub instance_key {
  my $pid = shift;
  my $stat = slurp("/proc/$pid/stat") // return undef;
  $stat =~ s/^.*\)\s+//s;
  my @f = split(/\s+/, $stat);
  return "$pid:$f[19]";
}

my %verdict;      # instance key -> 1 belongs to the run, 0 does not
my %names;
my %always;       # pids that belong whatever their environment says (our own children)

# Processes that exist before the run started cannot belong to its fresh prefix.
opendir(my $proc, '/proc') or die "measure: /proc: $!\n";
for my $pid (grep { /^\d+$/ } readdir($proc)) {
  my $key = instance_key($pid);
  $verdict{$key} = 0 if defined $key;
}
closedir($proc);

my ($peak_pss, $peak_procs, $samples) = (0, 0, 0);
sub sample {
  opendir(my $dh, '/proc') or return;
  my ($sum, $procs) = (0, 0);
  for my $pid (grep { /^\d+$/ } readdir($dh)) {
    my $key = instance_key($pid) // next;
    my $mine = $verdict{$key};
    if (!defined $mine || $always{$pid}) {
      my $env = slurp("/proc/$pid/environ");
      next unless defined $env;
      $mine = ($always{$pid} || grep { $_ eq $marker } split(/\0/, $env)) ? 1 : 0;
      # Our child may be sampled between fork and exec; judge it again later.
      $verdict{$key} = $mine unless $always{$pid};
    }
    next unless $mine;
    my $rollup = slurp("/proc/$pid/smaps_rollup") // next;
    next unless $rollup =~ /^Pss:\s+(\d+)\s+kB/m;
    $sum += $1;
    $procs++;
    my $comm = slurp("/proc/$pid/comm");
    if (defined $comm) { chomp $comm; $comm =~ s/[\s,]/_/g; $names{$comm} = 1; }
  }
  closedir($dh);
  $samples++;
  $peak_pss = $sum if $sum > $peak_pss;
  $peak_procs = $procs if $procs > $peak_procs;
}

sub spawn {
  my @cmd = @_;
  my $pid = fork() // die "measure: fork: $!\n";
  if ($pid == 0) {
    $ENV{WINEPREFIX} = $prefix;
    # The program's own output must not mix with the result line.
    open(STDOUT, ">&", \*STDERR);
    exec { $cmd[0] } @cmd or do { print STDERR "measure: cannot run $cmd[0]: $!\n"; POSIX::_exit(127) };
  }
  $always{$pid} = 1;
  return $pid;
}

# Children are reaped as they end, so their end time is exact and not rounded up to the
# sampling interval (the signal also cuts the sleep short).
my %ended;        # pid -> [time, status]
$SIG{CHLD} = sub {
  while ((my $pid = waitpid(-1, WNOHANG)) > 0) { $ended{$pid} = [time(), $?]; }
};

my $start = time();
my $child = spawn(@ARGV);
my ($exit, $timed_out, $waiter, $end) = (undef, 0, undef, undef);
while (1) {
  sample();
  if (!defined $exit && $ended{$child}) {
    my $status = $ended{$child}[1];
    $exit = $status & 127 ? 128 + ($status & 127) : $status >> 8;
    $waiter = spawn($wineserver, '-w');
  }
  if (defined $waiter && $ended{$waiter}) {
    $end = $ended{$waiter}[0];
    last;
  }
  if (!$timed_out && time() - $start > $timeout) {
    $timed_out = 1;
    my $killer = spawn($wineserver, '-k');
    sleep(0.05) until $ended{$killer};
    kill('KILL', $child) unless defined $exit;
  }
  sleep($interval_ms / 1000);
}
printf("elapsed=%.3f exit=%d timeout=%d peak_pss_kib=%d peak_procs=%d samples=%d names=%s\n",
       $end - $start, $exit // -1, $timed_out, $peak_pss, $peak_procs, $samples,
       join(',', sort keys %names));
