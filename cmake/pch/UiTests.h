// Precompiled for the interface test targets.
#pragma once

#include "cmake/pch/Qt.h"

#include <QTest>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
