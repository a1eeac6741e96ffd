// The card machine's exchange through its cloud document store: the program writes one charge
// document per charge into "Vendas"; the card-machine app, signed in with the same account, takes
// the payment and writes the paid document under the same id into "VendasPagas"; the program reads
// it by id until it is there, and deletes the charge document when the operator gives up. The account
// signs in to an identity service and keeps its id token fresh with a token service.
//
// Invariants:
// - Only a 2xx answer counts: a refusal is never a created, paid or deleted document. A 401 is no
//   answer at all; it is not repeated and does not sign in.
// - The token rule runs before every creation, read and deletion (see `RegraTokenPos`). One lock
//   covers the tokens, so a poll and the cancel never refresh them over each other.
// - Times written to the store are UTC.
// - A line's open charge document is kept in a device file until it is recorded or deleted, so the
//   line's next charge (after a crash) reads it first instead of charging twice.
#pragma once

#include <QDateTime>
#include <QString>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/classe_empresa.h"
#include "payment/cobranca_campos.h"

namespace kv::payment {

using Json = nlohmann::ordered_json;

// What the exchange uses of the open company's card-machine account.
struct TContaPos {
  std::function<core::TConfiguracoes()> Configuracoes;
  std::function<bool()> Autenticar;  // the identity service's sign-in
  std::function<void(const std::string& token, const std::string& refresh, const QDateTime& vencimento)> DefinirTokens;
  std::function<QDateTime()> Agora;   // the clock (UTC)
  std::function<void(const QString&)> Avisar;  // an error toast
};
// The program's: TEmpresa and the system clock.
TContaPos ContaPosEmpresa();

// m = whole minutes between the token's expiry and now, either way: m >= 60 or m <= 1 signs in again,
// m <= 5 refreshes (so m <= 1 does both), 6..59 does nothing, before or after the expiry. A token that
// never had an expiry counts as m >= 60.
struct TAcoesToken {
  bool Entrar = false;
  bool Renovar = false;
};
TAcoesToken RegraTokenPos(const core::TConfiguracoes& c, const QDateTime& agora);

// "formaPgto" of a classification: "2" credit (3), "1" debit (4), "3" food voucher (10), "4" PIX by
// terminal (7), "5" PIX service (17), "" for any other.
QString FormaPgtoPos(int classificacao);
// The charge document (members, order and value types as the store and the app expect them).
Json MontarDocumentoCobrancaPos(int classificacao, int parcelas, double valor, const QString& descricao,
                                const QString& email, const QDateTime& agora);
// The document id: what follows the last "/" of "name" (the whole name without one).
QString IdDocumentoPos(const QString& name);

struct TCriacaoPos {
  enum class Situacao { SemResposta, Recusada, Criada } Estado = Situacao::SemResposta;
  QString Id;
  QString Resposta;  // the refusal's text
};

class TTrocaPos {
 public:
  explicit TTrocaPos(TContaPos conta) : conta_(std::move(conta)) {}

  void AtualizarTokenPos();
  bool VerificarAutenticacaoPos();
  // The full sign-in of the card-machine account.
  bool AutenticarMaquinhaPos();
  // The caller runs the token rule first.
  TCriacaoPos InserirCobrancaPos(const TCamposCobranca& c);
  // The paid document, when the app wrote it; nothing while it is not there (or no answer).
  std::optional<Json> ConsultarCobrancaPos(const QString& id);
  // True when the store confirmed the deletion.
  bool ExcluirCobrancaPos(const QString& id);

  // The device file of a line's open charge document.
  static QString DocumentoAbertoDaLinha(const QString& vendaFormaPgtoIdpk);
  static void GuardarDocumentoAberto(const QString& vendaFormaPgtoIdpk, const QString& id);
  static void EsquecerDocumentoAberto(const QString& vendaFormaPgtoIdpk);
  // Every open charge document kept on the device: (payment line, document id) pairs.
  static std::vector<std::pair<QString, QString>> DocumentosAbertos();

 private:
  struct TResposta {
    long status = 0;
    std::string corpo;
    bool Sucesso() const { return status >= 200 && status < 300; }
  };
  TResposta Requisitar(const char* metodo, const std::string& caminho, const std::string& corpo);
  // Posts the charge document to the store.
  TResposta EnviarDocumentoCobrancaPos(const Json& documento);
  TContaPos conta_;
};

}  // namespace kv::payment
