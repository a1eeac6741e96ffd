// The device configuration of the open company, the card-machine account sign-in and the company's
// certificate file.
#include <cstdio>
#include <stdexcept>

#include <QDir>
#include <QFile>

#include "core/arquivos.h"
#include "core/avisos.h"
#include "core/classe_empresa.h"
#include "core/conectividade.h"
#include "core/dm.h"
#include "core/download.h"
#include "core/enderecos.h"
#include "core/formato_br.h"
#include "core/http_simples.h"
#include "core/mensagens_erro.h"
#include "core/resource_device.h"

namespace kv::core {

namespace {

// An id that reads as a whole number is bound as a 64-bit integer and anything else as text, so
// "42" goes to the query as the number 42.
db::Value Id(const std::string& id) {
  long long n = 0;
  if (TryStrToInt64(id, n)) return db::Value(n);
  return db::Value(id);
}

// Reads a column as text without the caller checking for a row first: an empty result set or a
// column the query did not return gives an empty string.
std::string Text(db::Query& q, const char* field) {
  if (q.Eof()) return {};
  db::Field* f = q.FindField(field);
  return f ? f->AsString() : std::string();
}

// Same tolerance as Text, with 0 standing for no row, no such column or NULL. A caller therefore
// cannot tell a stored 0 from a missing value.
int Int(db::Query& q, const char* field) {
  if (q.Eof()) return 0;
  db::Field* f = q.FindField(field);
  return f && !f->IsNull() ? f->AsInteger() : 0;
}

}  // namespace

// Works on a copy of the configuration and publishes it in one assignment after the last query. If
// a query throws, the configuration held before stays whole, and readers never see half of a load.
// Fields that are not read here, such as the certificate flags and the card-machine tokens, travel
// through in the copy.
void TEmpresa::PreencherConfiguracoesEmpresaAberta() {
  try {
    const std::string empresa = DadosEmpresa().Idpk;
    TConfiguracoes c = Configuracoes();

    // Reset before the lookup, because the copy may still hold false from an earlier load. Only a
    // row whose JSON has "valor" equal to "N" turns it off; no row, text that does not parse or
    // another value leaves it true.
    c.ExibirProdutosPrecoZero = true;
    auto p = CriarQuery(&DM().conexaoLeitura, nullptr, "");
    p->SetSQL(
        "select * from personalizacao where per_referencia = 'KORVESSA_LOCAL_PRODUTO_PRECO_ZERADO' "
        "and per_empresa_idpk = :empresa");
    p->ParamByName("empresa").SetValue(Id(empresa));
    p->Open();
    if (!p->Eof()) {
      bool ok = false;
      const Json valor = ParseJson(Text(*p, "per_valor"), &ok);
      if (ok && PegarJsonTexto(valor, "valor") == "N") c.ExibirProdutosPrecoZero = false;
    }

    auto q = CriarQuery(&DM().conexaoLeitura, nullptr, "");
    // The outer joins keep the config row even when the company has no default card-machine bank;
    // the fbp_ and fcb_ columns are then NULL.
    q->SetSQL(
        "select conta_caixa_padrao_idpk, banco_pos_padrao_idpk, fbp_auth_email, fbp_auth_senha, "
        "fcb_financeiro_conta_idpk, usar_dados_empresa_impressao, banner_venda_aberto from config "
        "left outer join financeiro_banco_pos on fbp_idpk = banco_pos_padrao_idpk "
        "left outer join financeiro_conta_banco on fcb_idpk = fbp_financeiro_conta_banco_idpk "
        "where empresa_idpk = :empresa");
    q->ParamByName("empresa").SetValue(Id(empresa));
    q->Open();
    c.BannerVendaAberto = Text(*q, "banner_venda_aberto") == "S";
    c.ContaCaixaIpdk = Text(*q, "conta_caixa_padrao_idpk");
    // 0, NULL and a missing row all become an empty id, and a stored 7 becomes "7". The sign-in
    // further down depends on this, since it runs only for a non-empty id.
    c.BancoPosIdpk = Int(*q, "banco_pos_padrao_idpk") < 1 ? std::string() : Text(*q, "banco_pos_padrao_idpk");
    c.EmailPos = Text(*q, "fbp_auth_email");
    c.SenhaPos = Text(*q, "fbp_auth_senha");
    c.ContaPosIdpk = Text(*q, "fcb_financeiro_conta_idpk");
    c.UsarDadosEmpresaImpressao = Int(*q, "usar_dados_empresa_impressao") != 0;

    auto f = CriarQuery(&DM().conexaoLeitura, nullptr, "");
    f->SetSQL("select fco_idpk from financeiro_conta where fco_tipo = 'P' and fco_empresa_idpk = :empresa");
    f->ParamByName("empresa").SetValue(Id(empresa));
    f->Open();
    // Only the first row is read, so a company without an account of type 'P' ends with an empty
    // id.
    c.ContaZiridovIdpk = Text(*f, "fco_idpk");

    c.CaminhoSistema = PegarDiretorioAplicacao();
    {
      std::lock_guard<std::mutex> lock(mu_);
      // TefAtivo is taken from the live object and not from the copy, so a value set while the
      // queries were running survives the assignment.
      const bool tef = configuracoes_.TefAtivo;
      configuracoes_ = c;
      configuracoes_.TefAtivo = tef;
    }
    // Must come after the block above for two reasons: the sign-in reads the e-mail and password
    // from configuracoes_, and it takes mu_ itself, which would deadlock on this non-recursive
    // mutex if the lock were still held.
    if (!c.BancoPosIdpk.empty()) AutenticarMaquinhaPos();
    // "PDF" is appended directly, so CaminhoSistema has to end with a separator already. mkpath
    // also creates missing parents and accepts a folder that exists.
    QDir().mkpath(QString::fromStdString(c.CaminhoSistema + "PDF"));
    if (const auto configurar = Ganchos().ConfigurarImpressao) configurar();
  } catch (const std::exception& e) {
    DM().RegistrarExcecao(e, "PreencherConfiguracoesEmpresaAberta", "classe.empresa");
  }
}

// Signs in in three steps: copy the credentials under the lock, make the request with the lock
// free, then store the tokens under the lock again. It returns true only when a token was stored;
// each earlier return leaves PosAtivo false.
bool TEmpresa::AutenticarMaquinhaPos() {
  std::string email, senha;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Cleared before anything can fail, so no early return below leaves the account marked active
    // from a previous sign-in.
    configuracoes_.PosAtivo = false;
    // Local copies let the request run without the mutex, which could otherwise block every reader
    // of the company for as long as the 60-second time-outs allow.
    email = configuracoes_.EmailPos;
    senha = configuracoes_.SenhaPos;
  }
  if (!TemInternet(false)) return false;

  Json body = Json::object();
  body["email"] = email;
  body["password"] = senha;
  // Asks the sign-in service for the ID token and the refresh token that are read from the answer
  // below.
  body["returnSecureToken"] = true;
  const std::string url = EnderecoBase(kEnderecoIdentidadePos) + "/v1/accounts:signInWithPassword?key=" +
                          CodificarUrl(EnderecoBase(kChaveIdentidadePos));
  HttpOpcoes o;
  o.conexaoTimeoutMs = 60000;
  o.respostaTimeoutMs = 60000;
  const HttpResposta r = HttpPost(url, JsonParaTexto(body), "application/json", o);
  // No answer at all (no connection, time-out): signed out, without a message.
  if (!r.concluida) return false;
  if (!r.Sucesso()) {
    // A refusal (400, 401) and also a server failure (5xx, 403, ...): the account stays signed out
    // with the toast. Reading any other status as a sign-in marked the card machine active with no
    // token at all (a failure reported as success), and every charge then failed at the card
    // machine's service instead.
    ExibirToast("Erro ao autenticar a maquininha POS!\r\n" + std::to_string(r.status) + " - " + r.conteudo, "erro",
                "TopCentro", 8);
    return false;
  }
  bool ok = false;
  const Json answer = ParseJson(r.conteudo, &ok);
  // A success status with a body that is not a JSON object counts as not signed in, and no toast
  // is shown.
  if (!ok || !answer.is_object()) return false;
  const std::string token = PegarJsonTexto(answer, "idToken");
  if (token.empty()) return false;  // no token: nothing signed in (see above)
  const std::string answerEmail = PegarJsonTexto(answer, "email");
  // Held to the end of the method, so that the token, its refresh token, the expiry and PosAtivo
  // change together for any reader.
  std::lock_guard<std::mutex> lock(mu_);
  configuracoes_.TokenPos = token;
  configuracoes_.TokenRefreshPos = PegarJsonTexto(answer, "refreshToken");
  // The service's spelling of the e-mail is adopted only when it differs from the stored one in
  // letter case alone. A different address is ignored, which also covers an account that was
  // changed while the request was running.
  if (!answerEmail.empty() && QString::fromStdString(answerEmail).compare(
                                  QString::fromStdString(configuracoes_.EmailPos), Qt::CaseInsensitive) == 0)
    configuracoes_.EmailPos = answerEmail;
  // The lifetime is a fixed 3600 seconds counted from now, in UTC: a sign-in at 14:00 expires at
  // 15:00.
  configuracoes_.TokenPosVencimento = QDateTime::currentDateTimeUtc().addSecs(60 * 60);
  configuracoes_.PosAtivo = true;
  return true;
}

// Only stores the account. The tokens and PosAtivo stay as they are until AutenticarMaquinhaPos
// runs with these credentials.
void TEmpresa::PreencherDadosMaquininhaPos(const std::string& bancoIdpk, const std::string& contaIdpk,
                                           const std::string& email, const std::string& senha) {
  std::lock_guard<std::mutex> lock(mu_);
  configuracoes_.BancoPosIdpk = bancoIdpk;
  configuracoes_.ContaPosIdpk = contaIdpk;
  configuracoes_.EmailPos = email;
  configuracoes_.SenhaPos = senha;
}

void TEmpresa::DefinirTokensPos(const std::string& token, const std::string& refresh, const QDateTime& vencimento) {
  std::lock_guard<std::mutex> lock(mu_);
  configuracoes_.TokenPos = token;
  configuracoes_.TokenRefreshPos = refresh;
  // Converted so that it compares directly with the UTC expiry the sign-in stores: 11:00 at UTC-3
  // is kept as 14:00.
  configuracoes_.TokenPosVencimento = vencimento.toUTC();
}

void TEmpresa::LimparDadosMaquininhaPos() {
  std::lock_guard<std::mutex> lock(mu_);
  configuracoes_.BancoPosIdpk.clear();
  configuracoes_.ContaPosIdpk.clear();
  configuracoes_.EmailPos.clear();
  configuracoes_.SenhaPos.clear();
  configuracoes_.TokenPos.clear();
  configuracoes_.TokenRefreshPos.clear();
}

// True means that a new file is in place and recorded in the row. False covers both nothing to do
// and a failure, so a caller cannot read it as an error.
bool TEmpresa::BaixarCertificadoDigital(const std::string& empresaIdpk, const TAbreCertificado& abre) {
  try {
    auto q = CriarQuery(&DM().conexaoLeitura, nullptr, "");
    q->SetSQL(
        "select emp_idpk, emp_certificado, emp_certificado_atual, emp_certificado_atual_caminho, "
        "emp_certificado_senha from empresa emp where (emp.emp_idpk = :empresa)");
    q->ParamByName("empresa").SetValue(Id(empresaIdpk));
    q->Open();
    if (q->Eof()) return false;
    const std::string idpk = Text(*q, "emp_idpk");
    const std::string certificado = Text(*q, "emp_certificado");
    const std::string atual = Text(*q, "emp_certificado_atual");
    const std::string caminho = Text(*q, "emp_certificado_atual_caminho");
    const std::string senha = Text(*q, "emp_certificado_senha");
    // Nothing is fetched while the address is the one last stored and its file still exists. A
    // deleted file or a changed address leads to a new download.
    if (atual == certificado && !caminho.empty() && QFile::exists(QString::fromStdString(caminho))) return false;
    if (certificado.empty() || !EhUrl(certificado)) return false;
    // The address is part of the key, so a refusal blocks only that address: when the company gets
    // a new one, it is tried.
    const std::string chaveRecusa = idpk + "|" + certificado;
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (certificadosRecusados_.count(chaveRecusa)) return false;
    }

    const std::string pasta = PegarDiretorioAplicacao() + "Certificado";
    const std::string nome = "CertificadoDigital_" + idpk + ".pfx";
    const std::string destino = pasta + "/" + nome;
    // Fetched beside the stored file, which it replaces only once it opens: a downloaded file that
    // is not the certificate (an error page, a wrong address) would otherwise overwrite the working
    // one and stop every NFC-e.
    const std::string baixado = nome + ".baixado";
    // In the same folder as the destination, so the later rename stays within one file system.
    const std::string temporario = pasta + "/" + baixado;
    // A failed download is not remembered as a refusal, so the next call tries the address again.
    if (!BaixarArquivo(certificado, baixado, pasta, true)) return false;
    // A missing checker counts as a refusal: no file is stored without having been opened.
    if (!abre || !abre(temporario, senha)) {
      QFile::remove(QString::fromStdString(temporario));
      {
        std::lock_guard<std::mutex> lock(mu_);
        certificadosRecusados_.insert(chaveRecusa);
      }
      // Decides the wording of both messages: the old certificate is reported as still in use only
      // if its file is really on disk.
      const bool temAtual = !caminho.empty() && QFile::exists(QString::fromStdString(caminho));
      DM().RegistrarExcecao("O arquivo baixado de " + certificado +
                                " não abre como certificado digital com a senha cadastrada; " +
                                (temAtual ? "o certificado em uso (" + caminho + ") foi mantido"
                                          : "nenhum certificado em uso"),
                            "BaixarCertificadoDigital", "classe.empresa");
      ExibirToast(std::string("O certificado digital recebido do Korvessa Web não pôde ser aberto com a senha "
                              "cadastrada e não foi usado.\r\n") +
                      (temAtual ? "O certificado digital atual continua em uso."
                                : "Informe o certificado digital novamente para emitir NFC-e."),
                  "aviso", "TopCentro", 8);
      return false;
    }
    try {
      DM().ExecInTransaction(DM().transacaoEscrita, [&] {
        auto u = CriarQuery(&DM().conexaoEscrita, &DM().transacaoEscrita, "");
        u->SetSQL(
            "update empresa set emp_certificado_atual = :emp_certificado_atual, "
            "emp_certificado_atual_caminho = :emp_certificado_atual_caminho where emp_idpk = :emp_idpk");
        // Records the address the file came from, which is what the comparison at the top of the
        // method uses on the next call.
        u->ParamByName("emp_certificado_atual").SetValue(certificado);
        u->ParamByName("emp_certificado_atual_caminho").SetValue(destino);
        u->ParamByName("emp_idpk").SetValue(Id(idpk));
        u->ExecSQL();
        // Replaced inside the transaction: a failed rename rolls the row back.
        if (std::rename(temporario.c_str(), destino.c_str()) != 0)
          throw std::runtime_error("Não foi possível gravar o certificado digital em " + destino);
      });
    } catch (const std::exception& e) {
      QFile::remove(QString::fromStdString(temporario));
      // The exception's own message is the engine's raw English text, which would reach the operator
      // here; the toast gets its Portuguese reading and the cause goes to the log below.
      ExibirToast(std::string("Não foi possivel salvar o caminho do certificado digital no BD!\r\n") + kv::core::MensagemOperador(e), "erro",
                  "TopCentro", 3);
      // Passed on to the outer handler, which logs the cause and returns false.
      throw;
    }
    return true;
  } catch (const std::exception& e) {
    DM().RegistrarExcecao(e, "BaixarCertificadoDigital", "classe.empresa");
    return false;
  }
}

void TEmpresa::DefinirNumeroUltimaNfce(int numero) {
  std::lock_guard<std::mutex> lock(mu_);
  sequencia_.NumeroUltimaNfce = numero;
}

// The callback runs with mu_ held, so it must not call the accessors or setters that lock this
// object, which would deadlock. It should only edit the reference it is given.
void TEmpresa::AlterarDadosEmpresa(const std::function<void(TDadosEmpresa&)>& alterar) {
  std::lock_guard<std::mutex> lock(mu_);
  alterar(dados_);
}

// Ganchos() returns the hooks by value, so the one called here is a copy; with no hook installed
// nothing happens.
void TEmpresa::LimparConfiguracaoCertificado() {
  if (const auto limpar = Ganchos().LimparConfiguracaoCertificado) limpar();
}

}  // namespace kv::core
