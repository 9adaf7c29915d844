#pragma once
#include <functional>

#include "ui/object.h"
