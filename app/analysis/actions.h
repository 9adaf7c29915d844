#pragma once
#include "ui/object.h"
