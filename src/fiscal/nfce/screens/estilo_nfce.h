// The look of the NFC-e screens and overlays, on top of the program's stylesheet: the dimmed backdrop,
// the white panels, the tabs, the information and rejection boxes, the item cards and the tags.
#pragma once

#include <QString>

class QLabel;

namespace kv::nfce {

const QString& EstiloNfce();
// Paints a tag label: text colour and a light fill of the same colour (#RRGGBB).
void PintarTagNfce(QLabel* tag, const QString& cor);

}  // namespace kv::nfce
