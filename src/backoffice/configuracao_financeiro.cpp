/*
 * Backs the settings screen's money side by writing each choice to the config table and mirroring
 * it in the shared company object, and by driving the shared TEF client. Listings read through the
 * read connection and mark the current choice from the company object, while changes to the cash
 * account or card machine go to the database first and to memory second. Acquirer links live in
 * the parameters object instead, and the database only supplies their account descriptions. The
 * TEF actions report through a returned toast, where an empty text means nothing to show.
 */
#include "backoffice/configuracao_financeiro.h"

#include <QDir>

#include "core/classe_empresa.h"
#include "core/classe_parametros.h"
#include "core/db/query.h"
#include "core/dm.h"
#include "core/mensagens_erro.h"
#include "core/resource_json.h"
#include "payment/modulo_tef.h"

namespace kv::backoffice {

namespace {

using kv::core::DM;

// Turns an id's text into a bindable integer, ignoring surrounding spaces: " 42 " gives 42. Text
// that is empty or not a whole number gives an empty db::Value, which is how DefinirConfig clears
// a column when it gets an empty string.
db::Value Id(const std::string& id) {
  bool ok = false;
  const long long v = QString::fromStdString(id).trimmed().toLongLong(&ok);
  return ok ? db::Value(v) : db::Value();
}

// Writes one id column of the company's config row in a transaction on the write connection. The
// column name is joined into the SQL text because a parameter cannot stand for an identifier, so
// pass only fixed names from code, as the callers here do; the values are bound.
void DefinirConfig(const std::string& empresaIdpk, const char* coluna, const std::string& valor) {
  auto& dm = DM();
  dm.ExecInTransaction(dm.transacaoEscrita, [&] {
    db::Query q(dm.conexaoEscrita, &dm.transacaoEscrita);
    q.SetSQL(std::string("update config set ") + coluna + " = :valor where empresa_idpk = :empresa");
    q.ParamByName("valor").SetValue(Id(valor));
    q.ParamByName("empresa").SetValue(Id(empresaIdpk));
    q.ExecSQL();
  });
}

}  // namespace

std::vector<TContaCaixa> ListarContasCaixa(const std::string& empresaIdpk) {
  std::vector<TContaCaixa> r;
  db::Query q(DM().conexaoLeitura);
  q.SetSQL("select fco_idpk, fco_descricao from financeiro_conta where fco_empresa_idpk = :empresa and "
           "fco_tipo = 'C' order by fco_idpk");
  q.ParamByName("empresa").SetValue(Id(empresaIdpk));
  q.Open();
  // The default comes from the company object in memory, not from the config row, so the mark
  // follows what AtivarContaCaixa last set there.
  const std::string padrao = kv::core::Empresa().Configuracoes().ContaCaixaIpdk;
  for (q.First(); !q.Eof(); q.Next()) {
    TContaCaixa c;
    c.Idpk = q.FieldByName("fco_idpk").AsString();
    c.Descricao = q.FieldByName("fco_descricao").AsString();
    // With no default chosen, padrao is empty and no account is marked, even one whose id reads as
    // empty.
    c.Padrao = !padrao.empty() && c.Idpk == padrao;
    r.push_back(std::move(c));
  }
  return r;
}

void AtivarContaCaixa(const std::string& empresaIdpk, const std::string& contaIdpk, bool ligar) {
  DefinirConfig(empresaIdpk, "conta_caixa_padrao_idpk", ligar ? contaIdpk : std::string());
  // Reached only when the write above did not raise, so memory never shows a default that the
  // database refused.
  kv::core::Empresa().AlterarConfiguracoes(
      [&](kv::core::TConfiguracoes& c) { c.ContaCaixaIpdk = ligar ? contaIdpk : std::string(); });
}

std::vector<TMaquininhaPos> ListarMaquininhasPos(const std::string& empresaIdpk) {
  std::vector<TMaquininhaPos> r;
  db::Query q(DM().conexaoLeitura);
  // The outer join keeps a machine that has no linked bank account in the list; an inner join
  // would hide it from the screen.
  q.SetSQL("select fbp_idpk, fbp_descricao, fbp_auth_email, fbp_auth_senha, fbp_status, fcb_financeiro_conta_idpk "
           "from financeiro_banco_pos left outer join financeiro_conta_banco on fcb_idpk = "
           "fbp_financeiro_conta_banco_idpk where fbp_empresa_idpk = :empresa order by fbp_idpk");
  q.ParamByName("empresa").SetValue(Id(empresaIdpk));
  q.Open();
  const std::string ativa = kv::core::Empresa().Configuracoes().BancoPosIdpk;
  for (q.First(); !q.Eof(); q.Next()) {
    TMaquininhaPos m;
    m.Idpk = q.FieldByName("fbp_idpk").AsString();
    m.Descricao = q.FieldByName("fbp_descricao").AsString();
    m.Email = q.FieldByName("fbp_auth_email").AsString();
    m.Senha = q.FieldByName("fbp_auth_senha").AsString();
    m.Status = q.FieldByName("fbp_status").AsInteger();
    m.ContaIdpk = q.FieldByName("fcb_financeiro_conta_idpk").AsString();
    m.Ativa = !ativa.empty() && m.Idpk == ativa;
    r.push_back(std::move(m));
  }
  return r;
}

void EscolherMaquininhaPos(const std::string& empresaIdpk, const TMaquininhaPos& maquina) {
  DefinirConfig(empresaIdpk, "banco_pos_padrao_idpk", maquina.Idpk);
  // E-mail and password are trimmed only for the copy given to the company object; the machine's
  // own row is not touched.
  kv::core::Empresa().PreencherDadosMaquininhaPos(maquina.Idpk, maquina.ContaIdpk,
                                                  QString::fromStdString(maquina.Email).trimmed().toStdString(),
                                                  QString::fromStdString(maquina.Senha).trimmed().toStdString());
}

bool AutenticarMaquininhaPos() { return kv::core::Empresa().AutenticarMaquinhaPos(); }

TAvisoConfiguracao AvisoMaquininhaAtivada() { return {QStringLiteral("Maquininha ativada"), QStringLiteral("aplicado"), 3}; }

// Undoes the choice after a refused sign-in. When the undoing itself fails, that error is shown
// instead of the sign-in message, since the choice may then still be stored.
TAvisoConfiguracao DesfazerMaquininhaPos(const std::string& empresaIdpk) {
  try {
    DesativarMaquininhaPos(empresaIdpk);
  } catch (const std::exception& e) {
    return {QString::fromStdString(kv::core::MensagemOperador(e)), QStringLiteral("erro"), 5};
  }
  return {QStringLiteral("Não foi possível ativar a maquininha\r\n\r\nVerifique se o email e senha estão configurados "
                         "corretamente"),
          QStringLiteral("erro"), 3};
}

// The order matters: the sign-in takes no arguments and works from the company object, so
// EscolherMaquininhaPos must fill it first. If storing the choice raises, neither the sign-in nor
// the undoing runs.
TAvisoConfiguracao AtivarMaquininhaPos(const std::string& empresaIdpk, const TMaquininhaPos& maquina) {
  EscolherMaquininhaPos(empresaIdpk, maquina);
  if (AutenticarMaquininhaPos()) return AvisoMaquininhaAtivada();
  return DesfazerMaquininhaPos(empresaIdpk);
}

void DesativarMaquininhaPos(const std::string& empresaIdpk) {
  DefinirConfig(empresaIdpk, "banco_pos_padrao_idpk", std::string());
  kv::core::Empresa().LimparDadosMaquininhaPos();
}

std::vector<TContaFinanceira> ListarContasFinanceirasTef(const std::string& empresaIdpk) {
  std::vector<TContaFinanceira> r;
  db::Query q(DM().conexaoLeitura);
  q.SetSQL("select fco_idpk, fco_descricao from financeiro_conta where fco_empresa_idpk = :empresa and "
           "fco_tipo = 'B' order by fco_descricao");
  q.ParamByName("empresa").SetValue(Id(empresaIdpk));
  q.Open();
  for (q.First(); !q.Eof(); q.Next())
    r.push_back({q.FieldByName("fco_idpk").AsString(), q.FieldByName("fco_descricao").AsString()});
  return r;
}

std::vector<TAdquirenteConta> ListarAdquirentes() {
  std::vector<TAdquirenteConta> r;
  const kv::core::Json lista = kv::core::Parametros().PegarAdquirentes();
  // Anything but a JSON array, such as parameters with no acquirers yet, gives an empty list
  // instead of an error.
  if (!lista.is_array()) return r;
  db::Query q(DM().conexaoLeitura);
  q.SetSQL("select fco_descricao from financeiro_conta where fco_idpk = :conta");
  for (const auto& e : lista) {
    TAdquirenteConta a;
    a.Nome = kv::core::PegarJsonTexto(e, "name");
    a.ContaIdpk = kv::core::PegarJsonTexto(e, "value");
    q.ParamByName("conta").SetValue(Id(a.ContaIdpk));
    q.Open();
    // A link whose account no longer exists is still listed, with an empty description, so the
    // operator can see it and change or remove it.
    if (!q.Eof()) a.ContaDescricao = q.FieldByName("fco_descricao").AsString();
    // The same query serves every link, so it is closed before the next id is bound and opened.
    q.Close();
    r.push_back(std::move(a));
  }
  return r;
}

void AdicionarAtualizarAdquirente(const std::string& nome, const std::string& contaIdpk,
                                  const std::string& dispositivoIdpk) {
  if (nome.empty() || contaIdpk.empty()) return;
  auto& p = kv::core::Parametros();
  // A non-empty stored value is what counts as an existing link; a name with an empty value takes
  // the creation path below. dispositivoIdpk matters only on that path.
  if (!p.GetValueByProperty(nome).empty()) {
    // A link that exists is changed in memory; the screen's next save (or acquirer added or removed)
    // stores it.
    p.UpdateJsonValue(nome, contaIdpk);
    p.SetValueByProperty(nome, contaIdpk);
    return;
  }
  p.CriarPropriedadeAdquirente(nome, contaIdpk, dispositivoIdpk);
}

void ExcluirAdquirente(const std::string& nome) {
  if (nome.empty()) return;
  auto& p = kv::core::Parametros();
  // A name without a stored value is skipped silently, so removing the same acquirer twice does
  // nothing the second time.
  if (!p.GetValueByProperty(nome).empty()) p.ExcluirPropriedadeAdquirente(nome);
}

// The toast stays empty in two cases that are not successes: the client did not start, or the test
// failed without a text for the operator.
TAvisoConfiguracao TestarTef() {
  auto& tef = kv::payment::DmTef();
  TAvisoConfiguracao aviso;
  try {
    if (tef.InicializarTef()) {
      try {
        tef.TefDesktop.EfetuarAdministrativa(kv::payment::TKrvTEFOperacao::tefopTesteComunicacao);
      } catch (...) {
        // The state is released before the error travels on to the outer handler, which builds the
        // toast; otherwise a failed test would leave the transaction state as the operation set
        // it.
        tef.StatusTransacao = kv::payment::TStatusTrasacao::sttLivre;
        throw;
      }
      auto& r = tef.TefDesktop.UltimaRespostaTEF();
      if (r.Sucesso)
        aviso = {QStringLiteral("TEF ATIVO"), QStringLiteral("sucesso"), 5};
      else if (!r.TextoEspecialOperador.empty())
        aviso = {QString::fromStdString(r.TextoEspecialOperador), QStringLiteral("erro"), 5};
      tef.StatusTransacao = kv::payment::TStatusTrasacao::sttLivre;
    }
  } catch (const std::exception& e) {
    aviso = {QStringLiteral("Falha ao ativar TEF\r\n\r\n") + QString::fromStdString(kv::core::MensagemOperador(e)), QStringLiteral("erro"), 5};
  }
  return aviso;
}

TAvisoConfiguracao AbrirAdministrativoTef(const std::function<void(const QString&)>& mensagem) {
  auto& tef = kv::payment::DmTef();
  TAvisoConfiguracao aviso;
  // This start sits outside the try, so an exception from it reaches the caller, unlike in
  // TestarTef, where it becomes a toast.
  if (!tef.InicializarTef()) return aviso;
  tef.IniciarOperacao();
  tef.StatusTransacao = kv::payment::TStatusTrasacao::sttOperacaoTEF;
  if (mensagem) mensagem(QStringLiteral("Abrindo funções administrativas..."));
  try {
    tef.TefDesktop.EfetuarAdministrativa(kv::payment::TKrvTEFOperacao::tefopAdministrativo);
  } catch (const std::exception& e) {
    aviso = {QStringLiteral("Não foi possível abrir o painel administrativo!\r\n\r\n") + QString::fromStdString(kv::core::MensagemOperador(e)),
             QStringLiteral("aviso"), 5};
  }
  // Runs after a success and after a caught failure alike, so the state does not stay at
  // sttOperacaoTEF once the panel closes.
  tef.StatusTransacao = kv::payment::TStatusTrasacao::sttFinalizada;
  return aviso;
}

namespace {

// Entries of the card-charge journal (unreadable ones included): charges approved by the card
// network whose record in the database is still owed.
bool DiarioTemCobrancas(const QString& pasta) {
  // A folder that does not exist lists as empty and so counts as no charges. Hidden files are
  // asked for because a default listing would leave them out.
  const QStringList arquivos = QDir(pasta).entryList(QDir::Files | QDir::Hidden);
  // Any file not ending in ".tmp" counts without being opened, so a damaged entry blocks the
  // deletion as well.
  for (const QString& a : arquivos)
    if (!a.endsWith(QStringLiteral(".tmp"))) return true;
  return false;
}

}  // namespace

TAvisoConfiguracao ExcluirConfiguracoesTef(const std::string& pasta, const std::string& pastaDiario) {
  // The client stops before the folder is examined, so the refusals below return with it already
  // stopped. If it does not stop, nothing is deleted and the answer is empty, the same as after a
  // successful deletion.
  if (!kv::payment::DmTef().DesInilizarTef()) return {};
  const QString p = QString::fromStdString(pasta);
  QDir dir(p);
  if (!dir.exists()) return {QStringLiteral("Pasta de configurações do TEF não existe!"), QStringLiteral("aviso"), 5};
  // The folder also holds the journal of approved card charges not yet recorded (and their responses
  // the start settles them from): deleting it then would lose the only record of a paid charge.
  const QString diario = pastaDiario.empty() ? p + QStringLiteral("/cobrancas") : QString::fromStdString(pastaDiario);
  // With no pastaDiario, a pasta of "C:/tef" is checked at "C:/tef/cobrancas". This check must
  // stay ahead of the removal, which takes that subfolder too.
  if (DiarioTemCobrancas(diario))
    return {QStringLiteral("Há cobranças de cartão aprovadas aguardando registro: as configurações do TEF não foram "
                           "excluídas.\r\n\r\nReinicie o sistema para concluí-las e tente novamente."),
            QStringLiteral("aviso"), 5};
  try {
    dir.removeRecursively();
  } catch (const std::exception& e) {
    return {QStringLiteral("Não foi possível excluir a pasta de configurações do TEF!\r\n\r\n") + QString::fromStdString(kv::core::MensagemOperador(e)),
            QStringLiteral("erro"), 5};
  }
  // removeRecursively reports failure through its return value, not by raising, and may delete
  // part of the content. Looking for the folder again is what detects a file that could not be
  // removed.
  if (QDir(p).exists())
    return {QStringLiteral("Não foi possível excluir a pasta de configurações do TEF!"), QStringLiteral("erro"), 5};
  return {};
}

}  // namespace kv::backoffice
