// The NFC-e screens in the program: the list route "ROUTE/CUPOMFISCALLISTAGEM" and the opening of the
// correction screen of a rejected NFC-e, which the emission panel calls on a rejection.
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace kv::nfce {

class TFrmNfceAjustar;

// Registers the list route over the program's context and the open company.
void RegisterNfceScreens();

// Opens the correction screen of the NFC-e `nfceIdpk` over `pai` (it fills `pai`), for the open company.
// `fechado(emitir)` runs once when the screen closes: true after "Emitir NFC-e" (the caller then builds
// and sends the NFC-e again from the corrected rows), false after "Voltar". The screen frees itself
// after `fechado` returns. Returns null, with the toast "Não é possível ajustar pois a NFC-e nem chegou
// ser gerada!", when there is no NFC-e id.
TFrmNfceAjustar* AbrirAjusteNfce(QWidget* pai, const QString& nfceIdpk, std::function<void(bool emitir)> fechado);

}  // namespace kv::nfce
