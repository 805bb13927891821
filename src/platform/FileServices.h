// The file services in one include, for code that uses several of them: folder trees
// (FileTree.h), replacing files that may be in use (FileReplacement.h), work left for the
// next restart (RestartOperations.h) and file versions (FileVersion.h). They are shared by
// the file actions, the controller and the package extractor.
//
// Paths of any length are accepted: a long one reaches the system in its "\\?\" form
// (LongPath.h), and a path the system still refuses fails with the system's error.
#pragma once

#include "platform/EngineCodes.h"
#include "platform/FileReplacement.h"
#include "platform/FileTree.h"
#include "platform/FileVersion.h"
#include "platform/RestartOperations.h"
