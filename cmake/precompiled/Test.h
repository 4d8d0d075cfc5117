// Headers precompiled once per test executable: the library set and
// GoogleTest.
#pragma once

#include "Library.h"

#include <gtest/gtest.h>
