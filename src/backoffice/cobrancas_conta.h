// A receivable's electronic charges: its boletos and PIX charges as the detail lists them, their issue
// and removal through the server, and the boleto's PDF kept on disk.
//
// Invariants:
// - A charge asks for the receivable's open balance (its amount less what was paid), never for
//   its original amount.
// - The local tables change only after the server said "sucesso", and each answer is written in one
//   transaction; an answer that is not one (no answer, not JSON, "erro") writes nothing and gives the
//   operator the server's words ("personalizado.list") or a message of our own.
// - A boleto's PDF is stored under its boleto id, so two boletos never share a file.
#pragma once

#include <QDate>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "sale/contexto_venda.h"

namespace kv::sync {
class TSincronizacao;
}

namespace kv::backoffice {

struct TCobrancaConta {
  QString Tipo;  // "boleto" or "pix"
  QString Idpk, Status, Descricao, Link, Hash;
  QDate Vencimento;
  double Valor = 0;
};

// The open balance a charge asks for.
double SaldoCobrancaConta(sale::ContextoVenda& ctx, const QString& contaReceberIdpk);
// The request of a charge ("fmb" or "fmp"), every value a text as the server expects it.
nlohmann::ordered_json PedidoCobrancaConta(const char* prefixo, const QString& descricao, const QString& contaIdpk,
                                           double saldo, const QDate& vencimento, const QString& clienteIdpk);
// Whether the server's answer is a success ("status" "sucesso"), the one answer that writes here.
bool RespostaCobrancaSucesso(const std::optional<nlohmann::ordered_json>& resposta);
// The operator's words of an answer: no answer or a refusal ("erro"); empty for a success and for any
// other status, which are left without a word.
QString MensagemRespostaCobranca(const std::optional<nlohmann::ordered_json>& resposta);
std::vector<TCobrancaConta> ListarCobrancasConta(sale::ContextoVenda& ctx, const QString& contaReceberIdpk);

class TCobrancasConta {
 public:
  TCobrancasConta(sale::ContextoVenda& ctx, kv::sync::TSincronizacao& engine) : ctx_(ctx), engine_(engine) {}
  // Issues a charge ("boleto" or "pix") for the open balance; the message to show, empty on success.
  // What the server call or the storing raises goes to the caller (the detail logs it and says nothing).
  QString Emitir(const QString& tipo, const QString& contaReceberIdpk, const QString& contaEmissaoIdpk,
                 const QString& descricao, const QDate& vencimento);
  // Removes a charge on the server and marks it removed here; the message, empty on success.
  QString Excluir(const QString& tipo, const QString& idpk);

 private:
  sale::ContextoVenda& ctx_;
  kv::sync::TSincronizacao& engine_;
};

// Where a boleto's PDF is kept: <pasta>/PDF_BOLETO/<boleto id>.pdf.
QString ArquivoPdfBoleto(const QString& pastaDados, const QString& boletoIdpk);
// The boleto's PDF to open: the kept file, else the link downloaded into it when `online()` (asked only
// then) says yes. Empty when there is neither.
QString ObterArquivoPdfBoleto(const QString& pastaDados, const QString& boletoIdpk, const QString& link,
                              const std::function<bool()>& online);

}  // namespace kv::backoffice
