// Headers precompiled once for all test executables: the library set and
// GoogleTest.
#pragma once

#include "Library.h"

#include <gtest/gtest.h>
