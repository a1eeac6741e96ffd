// Precompiled for the screen libraries: Qt Core's and Qt Widgets' common classes.
#pragma once
#include "kv_pch_core.h"
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
