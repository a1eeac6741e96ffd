/*
 * Builds the process-wide sale objects on first use and keeps track of which sale is open.
 * VendaDoPrograma pulls in the register and the context, and the context takes its connections
 * from DM(), so DM() must be usable before the first call. The open sale's id and key live in
 * globals guarded by one mutex, and the id is mirrored to a file that the next run reads. That
 * file has to be read before this run first overwrites it, which PublicarVendaAberta and
 * VendaAbertaAnterior both ensure.
 */
#include "sale/contexto_programa.h"

#include <QFile>
#include <mutex>
#include <optional>

#include "core/classe_empresa.h"
#include "core/classe_parametros.h"
#include "core/classe_usuario.h"
#include "core/dm.h"
#include "core/resource_device.h"
#include "sale/classe_caixa.h"
#include "sale/classe_venda.h"

namespace kv::sale {

void NotificadorPrograma::ExibirMensagemAviso(const QString& texto, const QString& tipo, const QString& posicao,
                                              int segundos) {
  // Until a toast function is installed, notices are dropped silently.
  if (MostrarAviso) MostrarAviso(texto, tipo, posicao, segundos);
}

void NotificadorPrograma::RegistrarExcecao(const std::exception& e, const QString& funcao, const QString& unidade) {
  kv::core::DM().RegistrarExcecao(e, funcao.toStdString(), unidade.toStdString());
}

void NotificadorPrograma::RegistrarExcecaoComObjeto(const std::exception& e, const QString& funcao,
                                                    const QString& unidade, const std::string& objetoJson) {
  kv::core::DM().RegistrarExcecao(e, funcao.toStdString(), unidade.toStdString(), objetoJson);
}

NotificadorPrograma& NotificadorDoPrograma() {
  static NotificadorPrograma n;
  return n;
}

ContextoVenda& ContextoPrograma() {
  static ContextoVenda ctx = [] {
    auto& dm = kv::core::DM();
    ContextoVenda c(dm.conexaoLeitura, dm.conexaoEscrita, dm.transacaoEscrita);
    c.Notificador = &NotificadorDoPrograma();
    // The settings are asked for at each lookup rather than copied, so a later change in them is
    // seen without rebuilding the context.
    c.Parametro = [](const QString& chave) {
      return QString::fromStdString(kv::core::Parametros().GetValueByProperty(chave.toStdString()));
    };
    return c;
  }();
  return ctx;
}

TCaixa& CaixaDoPrograma() {
  static TCaixa caixa(ContextoPrograma());
  return caixa;
}

namespace {
std::mutex g_mutexVendaAberta;
std::string g_vendaAberta;
std::string g_vendaAbertaChave;
// No value means "not read yet"; an empty string means the file was read and named no sale, or
// could not be opened.
std::optional<QString> g_vendaAbertaAnterior;  // read once, before the first publication of this run

QString ArquivoVendaAberta() {
  return QString::fromStdString(kv::core::PegarDiretorioAplicacao()) + QStringLiteral("venda_aberta");
}

// Under g_mutexVendaAberta.
void LerVendaAbertaAnterior() {
  if (g_vendaAbertaAnterior) return;
  QFile f(ArquivoVendaAberta());
  g_vendaAbertaAnterior = f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
}

// Under g_mutexVendaAberta. A stop by a signal keeps what was written; no sync is needed.
void GravarVendaAberta(const std::string& id) {
  // An empty id truncates the file to nothing, which the next run reads as no open sale.
  QFile f(ArquivoVendaAberta());
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(QByteArray::fromStdString(id));
}
}  // namespace

QString& VendaARetomar() {
  static QString id;
  return id;
}

QString VendaAbertaAnterior() {
  std::lock_guard lock(g_mutexVendaAberta);
  LerVendaAbertaAnterior();
  return *g_vendaAbertaAnterior;
}

std::string VendaAbertaPublicada() {
  std::lock_guard lock(g_mutexVendaAberta);
  return g_vendaAberta;
}

// Both are copied under one lock, so the key belongs to the id returned with it; two separate
// calls could straddle a publication.
std::pair<std::string, std::string> VendaAbertaPublicadaComChave() {
  std::lock_guard lock(g_mutexVendaAberta);
  return {g_vendaAberta, g_vendaAbertaChave};
}

std::function<void()>& AoLiberarVendaAberta() {
  static std::function<void()> f;
  return f;
}

void PublicarVendaAberta(const QString& vendaIdpk, const QString& chave) {
  bool liberou = false;
  {
    std::lock_guard lock(g_mutexVendaAberta);
    const std::string nova = vendaIdpk.trimmed().toStdString();
    // True only when an open sale gives way: "12" to "13" or to "" counts, while "" to "12" or
    // "12" again does not.
    liberou = !g_vendaAberta.empty() && g_vendaAberta != nova;
    // Must stay ahead of the write below, which would destroy the id left by the last run.
    LerVendaAbertaAnterior();
    // The same id with a new key changes memory alone, and the file is not rewritten.
    if (g_vendaAberta != nova) GravarVendaAberta(nova);
    g_vendaAberta = nova;
    g_vendaAbertaChave = g_vendaAberta.empty() ? std::string() : chave.trimmed().toStdString();
  }
  // Runs after the lock is released: the mutex is not recursive, so a callback that reads the
  // published sale would otherwise deadlock.
  if (liberou && AoLiberarVendaAberta()) AoLiberarVendaAberta()();
}

TVenda& VendaDoPrograma() {
  // The lambda finishes the setup before the reference is handed out, so no caller gets a sale
  // that has not been cleared. PublicarIdpk is switched on before that first clearing.
  static TVenda& venda = [] () -> TVenda& {
    static TVenda v(ContextoPrograma(), &CaixaDoPrograma());
    v.PublicarIdpk = true;
    v.LimparDadosVenda();
    return v;
  }();
  return venda;
}

// The session holds copies, so it stays at the old user and company until this runs again.
// EmpresaAbertaIdpk comes from the user's data and EmpresaIdpk from the company's.
void AtualizarSessaoPrograma() {
  auto& ctx = ContextoPrograma();
  const auto u = kv::core::Usuario().DadosUsuario();
  const auto e = kv::core::Empresa().DadosEmpresa();
  ctx.Sessao.UsuarioIdpk = QString::fromStdString(u.Idpk);
  ctx.Sessao.UsuarioNome = QString::fromStdString(u.Nome);
  ctx.Sessao.TabelaPrecoIdpk = QString::fromStdString(u.TabelaPrecoIdpk);
  ctx.Sessao.EmpresaAbertaIdpk = QString::fromStdString(u.EmpresaAbertaIdpk);
  ctx.Sessao.EmpresaIdpk = QString::fromStdString(e.Idpk);
}

}  // namespace kv::sale
