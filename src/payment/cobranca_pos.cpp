/*
 * Writes, reads and deletes one charge document at a time over HTTP and keeps the account's tokens
 * current for it. Document calls go through `Requisitar`, which takes the token from the account
 * at that moment and folds transport failures and a 401 into status 0, so callers branch on the
 * status alone. Reading and deleting run `AtualizarTokenPos` themselves, while creating leaves
 * that to its caller. Apart from the network, small files named after the payment line remember
 * which document is still open.
 */
#include "payment/cobranca_pos.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <cstdlib>
#include <mutex>

#include "core/avisos.h"
#include "core/enderecos.h"
#include "core/http_simples.h"
#include "core/resource_device.h"
#include "core/resource_json.h"
#include "payment/cobranca_registros.h"

namespace kv::payment {

namespace {

// The store's and the token's requests: 10 s to reach the host, 60 s for the answer.
core::HttpOpcoes OpcoesLoja() {
  core::HttpOpcoes o;
  o.conexaoTimeoutMs = 10000;
  o.respostaTimeoutMs = 60000;
  return o;
}

// Recursive: the refresh checks the sign-in under the same lock.
std::recursive_mutex& TravaTokens() {
  // One lock for the whole process, not one per exchange object, since two objects may work on the
  // same account's tokens.
  static std::recursive_mutex m;
  return m;
}

// `resto` is joined as it comes, so an id placed in it has to be URL-encoded by the caller first.
std::string Loja(const std::string& resto) {
  return core::EnderecoBase(core::kEnderecoLojaPos) + "/v1/projects/" + core::EnderecoBase(core::kProjetoLojaPos) +
         "/databases/(default)/documents/" + resto;
}

QString PastaDocumentos() {
  return QString::fromStdString(core::PegarDiretorioAplicacao()) + QStringLiteral("cobranca_pos/");
}

}  // namespace

TContaPos ContaPosEmpresa() {
  TContaPos c;
  c.Configuracoes = [] { return core::Empresa().Configuracoes(); };
  c.Autenticar = [] { return core::Empresa().AutenticarMaquinhaPos(); };
  c.DefinirTokens = [](const std::string& t, const std::string& r, const QDateTime& v) {
    core::Empresa().DefinirTokensPos(t, r, v);
  };
  c.Agora = [] { return QDateTime::currentDateTimeUtc(); };
  c.Avisar = [](const QString& m) { core::ExibirToast(m.toStdString(), "erro", "TopCentro", 5); };
  return c;
}

TAcoesToken RegraTokenPos(const core::TConfiguracoes& c, const QDateTime& agora) {
  TAcoesToken a;
  // Whole minutes by integer division: 3600 s gives 60 and signs in, 3599 s gives 59 and does
  // nothing, 330 s gives 5 and refreshes, 119 s gives 1 and does both.
  const qint64 m = c.TokenPosVencimento.isValid() ? std::llabs(agora.secsTo(c.TokenPosVencimento)) / 60 : 60;
  a.Entrar = m >= 60 || m <= 1;
  a.Renovar = m <= 5;
  return a;
}

QString FormaPgtoPos(int classificacao) {
  switch (classificacao) {
    case 3: return QStringLiteral("2");
    case 4: return QStringLiteral("1");
    case 10: return QStringLiteral("3");
    case 7: return QStringLiteral("4");
    case 17: return QStringLiteral("5");
    default: return QString();
  }
}

Json MontarDocumentoCobrancaPos(int classificacao, int parcelas, double valor, const QString& descricao,
                                const QString& email, const QDateTime& agora) {
  Json f = Json::object();
  f["formaPgto"] = {{"integerValue", FormaPgtoPos(classificacao).toStdString()}};
  f["parcelas"] = {{"integerValue", parcelas}};
  f["clienteDocumento"] = {{"stringValue", ""}};
  // Goes as text with a point and two decimals, whatever the system's locale: 1234.5 becomes
  // "1234.50".
  f["valor"] = {{"doubleValue", QString::number(valor, 'f', 2).toStdString()}};
  f["clienteNome"] = {{"stringValue", ""}};
  f["descricao"] = {{"stringValue", descricao.toStdString()}};
  f["usuarioEmail"] = {{"stringValue", email.toStdString()}};
  // Written in UTC: the local time with a "Z" would stamp the document hours off its real time.
  const std::string quando = agora.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")).toStdString();
  Json d = Json::object();
  d["fields"] = f;
  d["createTime"] = quando;
  d["updateTime"] = quando;
  return d;
}

QString IdDocumentoPos(const QString& name) {
  const int i = name.lastIndexOf(QLatin1Char('/'));
  return i < 0 ? name : name.mid(i + 1);
}

void TTrocaPos::AtualizarTokenPos() {
  std::lock_guard trava(TravaTokens());
  const auto avisar = [this] {
    if (conta_.Avisar)
      conta_.Avisar(QStringLiteral("Não foi possível autenticar com a maquininha POS!\r\nVerifique seu email e senha e "
                                   "tente reiniciar o sistema!"));
  };
  // The rule is read once, before the sign-in, so at m <= 1 a sign-in that worked is still
  // followed by the refresh.
  const TAcoesToken acao = RegraTokenPos(conta_.Configuracoes(), conta_.Agora());
  if (acao.Entrar && !conta_.Autenticar()) avisar();
  if (!acao.Renovar) return;
  const core::TConfiguracoes c = conta_.Configuracoes();  // a sign-in just made gave a new refresh token
  core::HttpOpcoes o = OpcoesLoja();
  const std::string url = core::EnderecoBase(core::kEnderecoTokenPos) + "/v1/token?key=" +
                          core::CodificarUrl(core::EnderecoBase(core::kChaveIdentidadePos)) +
                          "&grant_type=refresh_token&refresh_token=" +
                          core::CodificarUrl(QString::fromStdString(c.TokenRefreshPos).trimmed().toStdString());
  const core::HttpResposta r = core::HttpPost(url, "", "application/x-www-form-urlencoded", o);
  // Without an answer, or with a 401, the stored tokens stay as they are and the next call applies
  // the rule again.
  if (!r.concluida || r.status == 0 || r.status == 401) return;
  bool ok = false;
  const Json j = core::ParseJson(r.conteudo, &ok);
  // Text that is not JSON keeps the old tokens as well; past this point they are replaced, with an
  // expiry one hour from the account's clock.
  if (!ok) return;
  // A refused refresh leaves the tokens empty, and the check below signs in again.
  conta_.DefinirTokens(core::PegarJsonTexto(j, "id_token"), core::PegarJsonTexto(j, "refresh_token"),
                       conta_.Agora().addSecs(60 * 60));
  if (!VerificarAutenticacaoPos()) avisar();
}

bool TTrocaPos::VerificarAutenticacaoPos() {
  const core::TConfiguracoes c = conta_.Configuracoes();
  // Looks only at what is stored, without asking the service and without regard to the expiry; one
  // blank item is enough to sign in.
  if (c.PosAtivo && !c.BancoPosIdpk.empty() && !c.TokenPos.empty() && !c.TokenRefreshPos.empty()) return true;
  return AutenticarMaquinhaPos();
}

bool TTrocaPos::AutenticarMaquinhaPos() {
  // Waits for a refresh under way in another thread, so the two do not replace each other's
  // tokens.
  std::lock_guard trava(TravaTokens());
  return conta_.Autenticar();
}

TTrocaPos::TResposta TTrocaPos::Requisitar(const char* metodo, const std::string& caminho, const std::string& corpo) {
  const auto uma = [&] {
    core::HttpOpcoes o = OpcoesLoja();
    o.cabecalhos["Authorization"] = "Bearer " + conta_.Configuracoes().TokenPos;
    core::HttpResposta r;
    const std::string url = Loja(caminho);
    if (std::string(metodo) == "POST") r = core::HttpPost(url, corpo, "application/json", o);
    else if (std::string(metodo) == "DELETE") r = core::HttpDelete(url, o);
    else r = core::HttpGet(url, o);
    // An exchange that was not concluded becomes status 0, whatever status it carries, and callers
    // treat 0 as no answer.
    return TResposta{r.concluida ? r.status : 0, r.conteudo};
  };
  TResposta r = uma();
  // The store's 401 (a token it no longer takes) counts as no answer: no sign-in, no second try.
  if (r.status == 401) r.status = 0;
  return r;
}

TTrocaPos::TResposta TTrocaPos::EnviarDocumentoCobrancaPos(const Json& documento) {
  return Requisitar("POST", "Vendas/", core::JsonParaTexto(documento));
}

TCriacaoPos TTrocaPos::InserirCobrancaPos(const TCamposCobranca& c) {
  TCriacaoPos r;
  const Json doc = MontarDocumentoCobrancaPos(c.FormaPgtoClassificacao, std::max(1, c.ParceladoVezes), c.ValorCobranca,
                                              c.DescricaoCobranca, QString::fromStdString(conta_.Configuracoes().EmailPos),
                                              conta_.Agora());
  const TResposta resp = EnviarDocumentoCobrancaPos(doc);
  // No answer does not prove there is no document: a request that timed out may still have been
  // carried out, so the outcome stays `SemResposta` rather than a refusal.
  if (resp.status == 0) return r;
  bool ok = false;
  const Json j = core::ParseJson(resp.corpo, &ok);
  const QString nome = ok ? QString::fromStdString(core::PegarJsonTexto(j, "name")).trimmed() : QString();
  // A 2xx without a "name" falls through to the refusal, since there would be no id to poll or
  // delete by.
  if (resp.Sucesso() && !nome.isEmpty()) {
    r.Estado = TCriacaoPos::Situacao::Criada;
    r.Id = IdDocumentoPos(nome);
    return r;
  }
  r.Estado = TCriacaoPos::Situacao::Recusada;
  r.Resposta = QString::fromStdString(ok ? core::JsonParaTexto(j) : resp.corpo);
  return r;
}

std::optional<Json> TTrocaPos::ConsultarCobrancaPos(const QString& id) {
  if (id.trimmed().isEmpty()) return std::nullopt;
  AtualizarTokenPos();
  const TResposta resp = Requisitar("GET", "VendasPagas/" + core::CodificarUrl(id.trimmed().toStdString()), {});
  // Not paid yet, refused and unanswered all look alike to the caller, which can just ask again.
  if (!resp.Sucesso()) return std::nullopt;
  bool ok = false;
  Json j = core::ParseJson(resp.corpo, &ok);
  if (!ok || !j.is_object()) return std::nullopt;
  if (j.contains("error") && !j["error"].is_null()) return std::nullopt;
  if (!j.contains("fields") || j["fields"].is_null()) return std::nullopt;
  return j;
}

bool TTrocaPos::ExcluirCobrancaPos(const QString& id) {
  // A charge that never got an id has no document to delete, so giving up on it succeeds without a
  // request.
  if (id.trimmed().isEmpty()) return true;
  AtualizarTokenPos();
  const TResposta resp = Requisitar("DELETE", "Vendas/" + core::CodificarUrl(id.trimmed().toStdString()), {});
  // A refusal's error object parses too: taken as deleted, it would close a charge still payable on the machine.
  if (!resp.Sucesso()) return false;
  bool ok = false;
  core::ParseJson(resp.corpo, &ok);
  return ok;
}

QString TTrocaPos::DocumentoAbertoDaLinha(const QString& linha) {
  // The line id becomes the file name, so it must be a plain number; anything else reads as no
  // open document.
  const QString l = IdNumerico(linha);
  if (l.isEmpty()) return {};
  QFile f(PastaDocumentos() + l);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll()).trimmed();
}

void TTrocaPos::GuardarDocumentoAberto(const QString& linha, const QString& id) {
  const QString l = IdNumerico(linha);
  if (l.isEmpty() || id.isEmpty()) return;
  QDir().mkpath(PastaDocumentos());
  QFile f(PastaDocumentos() + l);
  // Truncated on opening, so a shorter id leaves no tail of the old one.
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    f.write(id.toUtf8());
    f.flush();
  }
}

std::vector<std::pair<QString, QString>> TTrocaPos::DocumentosAbertos() {
  std::vector<std::pair<QString, QString>> r;
  const QDir pasta(PastaDocumentos());
  if (!pasta.exists()) return r;
  for (const QString& nome : pasta.entryList(QDir::Files, QDir::Name)) {
    if (IdNumerico(nome).isEmpty()) continue;
    const QString id = DocumentoAbertoDaLinha(nome);
    if (!id.isEmpty()) r.emplace_back(nome, id);
  }
  return r;
}

void TTrocaPos::EsquecerDocumentoAberto(const QString& linha) {
  const QString l = IdNumerico(linha);
  // The result is not looked at: a file that is already gone is as good as one removed here.
  if (!l.isEmpty()) QFile::remove(PastaDocumentos() + l);
}

}  // namespace kv::payment
