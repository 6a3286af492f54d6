// Precompiled for the headless test targets.
#pragma once

#include "cmake/pch/Std.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
