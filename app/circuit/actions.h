#pragma once
#include <string>

#include "ui/object.h"
