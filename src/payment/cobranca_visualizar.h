// A recorded electronic charge as the charge view shows it: a card movement or a PIX movement read
// onto one set of fields, with the texts and the status colour the view uses.
//
// Invariants: the id reaches SQL bound and must be a whole number; a missing movement (or an id that
// is not one) gives nothing, never an error.
#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

#include "sale/contexto_venda.h"

namespace kv::payment {

struct TCobrancaVisualizada {
  QString Descricao, Tipo, Status, CodTransacao, NsuEndToEnd, Rede, Bandeira;
  double Valor = 0;
  QDateTime Data;
  bool Pix = false;
  QString Valor_() const;          // "1.234,56"
  QString DataTexto() const;       // "dd/MM/yyyy"
  QString TituloNsu() const { return Pix ? QStringLiteral("EndToEndId:") : QStringLiteral("NSU:"); }
  // The status tag's colour (#AARRGGBB), empty to keep the tag's own.
  QString CorStatus() const;
};

// "cartao": financeiro_movimento_cartao; anything else: financeiro_movimento_pix.
std::optional<TCobrancaVisualizada> CarregarCobranca(sale::ContextoVenda& ctx, const QString& tipo, const QString& idpk);

}  // namespace kv::payment
