// Precompiled once for every test program without widgets (shared by REUSE_FROM).
#pragma once
#include "kv_pch_core.h"
#include <gtest/gtest.h>
