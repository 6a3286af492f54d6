// Precompiled for the sanitizer build's headless test targets.
#pragma once

#include "cmake/pch/Core.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
