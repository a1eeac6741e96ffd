// Precompiled for the libraries on Qt Core: the standard headers, the Qt Core classes most sources
// include, and the JSON library (half the sources include it, and it is the slowest to read).
#pragma once
#include "kv_pch_std.h"
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariant>
#include <nlohmann/json.hpp>
