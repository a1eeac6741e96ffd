// Precompiled once for every test program with widgets (shared by REUSE_FROM).
#pragma once
#include "kv_pch_widgets.h"
#include <gtest/gtest.h>
