// The records a paid electronic charge leaves: one card movement (financeiro_movimento_cartao,
// status "Recebido") or one PIX movement (financeiro_movimento_pix, status "Liquidado"), and, for a
// sale's payment line, the line marked paid in advance by it (vfp_antecipado_status 2, vfp_tipo 2,
// the movement in vfp_antecipado_cartao_idpk or vfp_antecipado_pix_idpk). The writers of the TEF
// charge, the card machine and the PIX screen live here; the manual entry's are in cobranca_manual.
//
// Invariants:
// - Each recording is one transaction: the movement and the line's mark commit together or not at
//   all; a writer that throws has left nothing written.
// - A movement made on the device takes a negative local id (MinCode); when none can be taken the
//   recording fails, it never writes a blank id. The provider PIX and the PIX screen write the
//   server's own id with an upsert, so a row already downloaded is updated, not duplicated.
// - A receivable (origin "conta_receber") is written with origin 5 and touches no payment line.
// - The result (`CobrancaPagaIdpk`, `TipoCobranca`, and for the PIX screen `CobrancaPaga`) is set on
//   the charge fields only after the commit.
// - Every value reaches SQL bound; ids that are not whole numbers are refused.
// - A sale's movement names the sale its payment line belongs to when it is written: a line whose
//   sale took the server's id since the charge began (the upload renumbered it) gives the movement
//   that id, never the local one left in the charge fields.
#pragma once

#include <QDateTime>
#include <QString>
#include <functional>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "payment/cobranca_campos.h"
#include "sale/contexto_venda.h"

namespace kv::payment {

using Json = nlohmann::ordered_json;

// The charges' failures; `what()` is the operator's Portuguese text.
class ECobranca : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// ---- TEF (the values an approved TEF response carries) ----
struct TRespostaTefCobranca {
  QString Nsu;
  QString CodigoAutorizacaoTransacao;
  QString CodigoBandeiraPadrao;
  QString Rede;
  QString Informacao68;       // the provider's local authorisation reference
  QString CnpjCredenciadora;  // NFCeSAT.CNPJCredenciadora
};

// Classification 7: a PIX movement; any other: a card movement (the account's name and kind read
// from financeiro_conta; a card whose account is blank or unknown is recorded without one). Sets
// CobrancaPagaIdpk/TipoCobranca.
void ProcessaRecebimentoTef(sale::ContextoVenda& ctx, TCamposCobranca& campos, const TRespostaTefCobranca& r);

// ---- Card machine (the paid-charge document of the cloud store) ----
struct TCobrancaPos {
  QString IdCobrancaPosMaquininha;  // the charge document's id
  QString BancoPosIdpk;             // the configured card machine (financeiro_banco_pos)
};

// The writers by kind; each records the movement and marks the line in one transaction and returns
// the movement's id. They refuse (ECobranca) a document without fields, amount or the members the
// kind needs, before writing anything.
QString ProcessarCartao(sale::ContextoVenda& ctx, TCamposCobranca& campos, const Json* doc, const TCobrancaPos& pos);
QString ProcessarPixPos(sale::ContextoVenda& ctx, TCamposCobranca& campos, const Json* doc, const TCobrancaPos& pos);
QString ProcessarPixZiridov(sale::ContextoVenda& ctx, TCamposCobranca& campos, const Json* doc, const TCobrancaPos& pos);
// By classification: 17 provider PIX, 7 PIX by terminal, any other card. Sets CobrancaPagaIdpk and
// TipoCobranca after the commit and returns the id.
QString ProcessarDocumentoPos(sale::ContextoVenda& ctx, TCamposCobranca& campos, const Json& doc, const TCobrancaPos& pos);
// Marks the sale's payment line paid by the movement (inside the caller's transaction).
void AtualizarVendaFormaPagamento(sale::ContextoVenda& ctx, const TCamposCobranca& campos, const QString& AIdMov);

// The document's transaction time ("fields.dataHoraTransacao.stringValue", day/month/year with
// 24-hour time); `agora` when missing or not a date.
QDateTime DataHoraTransacaoPos(const Json& doc, const QDateTime& agora);

// ---- PIX screen (the server's PIX service) ----
// The charge exists on the server: the sale's line points to it (still unpaid).
void VincularCobrancaPix(sale::ContextoVenda& ctx, const TCamposCobranca& campos, const QString& pixIdpk);
// The charge was removed on the server: the line that pointed to it, and only that one, loses the link
// (a line already paid keeps it).
void DesvincularCobrancaPix(sale::ContextoVenda& ctx, const TCamposCobranca& campos, const QString& pixIdpk);
// The status query's answer: when it says "sucesso" and registros[0] is "Liquidado", upserts the PIX
// movement with the server's id, marks the line and, after the commit, sets CobrancaPaga and
// CobrancaPagaIdpk; true then. Any other state writes nothing and answers false. An incomplete paid
// answer throws ECobranca.
bool ProcessaRecebimentoPix(sale::ContextoVenda& ctx, TCamposCobranca& campos, QString& pixIdpk, const Json& resposta);

// A whole positive or negative number id (server ids from answers); empty when it is not one.
QString IdNumerico(const QString& texto);

// The sale a charge of origin "venda" belongs to now: the sale of its payment line when the line is
// there (its id follows the upload), else `origemIdpk`. Other origins answer `origemIdpk`. Runs inside
// the caller's transaction.
QString VendaDaCobranca(sale::ContextoVenda& ctx, const QString& origem, const QString& origemIdpk,
                        const QString& vendaFormaPgtoIdpk);
// The sale's number as the cashier knows it ("-12" for a sale not yet uploaded), read from
// the charge's payment line (or its origin id); the origin id itself when the sale is not found.
QString NumeroVendaDaCobranca(sale::ContextoVenda& ctx, const TCamposCobranca& campos);

// Named commit points of the recordings where a test may stop the process ("pix" before the PIX
// screen's recording commits, "pos" before the card machine's); nothing is installed in the program.
std::function<void(const char* ponto)>& PontoDeFalhaCobranca();
inline void PontoCobranca(const char* ponto) {
  if (PontoDeFalhaCobranca()) PontoDeFalhaCobranca()(ponto);
}

}  // namespace kv::payment
