// The sale screens' place in the program: the route "ROUTE/VENDAPDV" over the process-wide sale,
// cash register and open company, the sale domain's toasts shown by the main window, and the
// supervisor prompt offered to the shell.
#pragma once

#include <QString>
#include <functional>

#include "sale/screens/frm_venda_finalizada.h"

namespace kv::sale {

void RegisterSaleScreens();

// What the finished-sale screen asks of the printing; set by the program's composition.
TImpressaoVendaFinalizada& ImpressaoVendaFinalizada();

// What the payment screen's "Finalizar e Emitir NFC-e" asks of the NFC-e module; set by the
// program's composition. Until it is, the button shows disabled with its reason.
struct TEmissaoNfcePagamento {
  // The NFC-e can be issued in this installation.
  std::function<bool()> Disponivel;
  // Opens the certificate and CSC set-up over the window; `fechou` runs once when it closes.
  std::function<void(std::function<void()> fechou)> ConfigurarCertificadoCsc;
  // Configures the fiscal component for the open company again.
  std::function<void()> PreencherDadosNfce;
  // Opens the emission panel for the sale (`nfceIdpk`: rows already made for it, or empty);
  // `fechou(nfceIdpk)` runs once when the panel closes (empty: no NFC-e was made).
  std::function<void(const QString& vendaIdpk, const QString& nfceIdpk, std::function<void(const QString&)> fechou)>
      EmitirNfce;
  // Deletes an NFC-e of the sale that was never sent, with all its rows, and steps the numbering
  // back, before the sale is finished without it. Raises when it fails.
  std::function<void(const QString& nfceIdpk)> ExcluirDadosNfce;
};
TEmissaoNfcePagamento& EmissaoNfcePagamento();

// The checkout scale as the sale screen uses it; set by the program's composition (the sale does not
// know the scales). Until it is, F10 says no scale is configured.
struct TBalancaVenda {
  // The scale is open.
  std::function<bool()> BalancaAtivada;
  // One weighing (opening the scale first when it is closed): false when the scale cannot be opened;
  // else the weight in kg (0 when none) and the text for the operator.
  std::function<bool(double& peso, QString& resposta)> LerPesoBalanca;
};
TBalancaVenda& BalancaVenda();

}  // namespace kv::sale
