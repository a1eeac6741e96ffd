// What a start finds left half-done by a program stopped at the wrong moment, dealt with before the
// counter opens: sales whose NFC-e the authority authorised (and the program stored) but whose
// finishing (sale date, cash lines, stock) never committed are finished now; a register of the
// operator left open with its closing withdrawal posted (an interrupted closing of older versions)
// is reported, never closed.
//
// Invariants:
// - Completing is idempotent: a sale is completed through TVenda::FinalizarVenda, which posts cash
//   lines and takes stock only for a sale without its finishing date; a second run finds nothing.
// - A sale that cannot be completed now (no open register where the register is controlled) stays
//   as it is, is named in the notice, and is tried again at the next start or check.
// - Uploads leave such sales out until they are complete (see the PDV synchroniser).
#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "sale/contexto_venda.h"

namespace kv::sale {

class TCaixa;

struct TPendenciasInicio {
  std::vector<QString> Concluidas;  // numbers of the sales finished now
  std::vector<QString> Pendentes;   // numbers of those that could not be finished now
  std::optional<QString> AvisoCaixa;  // the half-closed register's notice
  bool Vazia() const { return Concluidas.empty() && Pendentes.empty() && !AvisoCaixa; }
};

// Sales of the open company marked finished by their NFC-e issue, with that NFC-e authorised, and
// without their finishing date: (id, number) pairs, oldest first.
std::vector<std::pair<QString, QString>> VendasNfceIncompletas(ContextoVenda& ctx);

// Finishes each of those sales once and looks for the operator's half-closed register.
TPendenciasInicio ConcluirPendenciasInicio(ContextoVenda& ctx, TCaixa& caixa);

// The notice of a register left half-closed (its closing withdrawal posted, the register still
// open); none for a whole register or an empty id.
std::optional<QString> AvisoFechamentoInterrompido(ContextoVenda& ctx, TCaixa& caixa, const QString& caixaIdpk);

// The operator's notice of what the start did and found; empty when there was nothing.
QString TextoPendenciasInicio(const TPendenciasInicio& p);

}  // namespace kv::sale
