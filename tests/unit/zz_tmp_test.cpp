#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
