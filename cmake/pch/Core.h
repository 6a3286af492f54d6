// Precompiled for the sanitizer build's core libraries and tests: the
// standard headers and the song, which most of the core's sources include.
// The normal build compiles the core without it, so a missing include still
// shows there.
#pragma once

#include "cmake/pch/Std.h"

#include "core/song/Song.h"
