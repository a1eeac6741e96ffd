// Sending side of the synchronisation service.
#include <thread>

#include "core/classe_usuario.h"
#include "core/db/query.h"
#include "core/dm.h"
#include "core/formato_br.h"
#include "core/resource_thread.h"
#include "sync/chamada_sincronizador.h"
#include "sync/classe_sincronizacao.h"
#include "sync/sincronizacao_global.h"
#include "sync/sincronizacao_ui.h"

namespace kv::sync {

namespace {

void Aguardar(bool exibir, const std::string& texto) {
  if (exibir) ChamarUI(SincronizacaoUI().Aguardando, texto);
}

void SemInternet() {
  ChamarUI(SincronizacaoUI().Toast, Sincronizacao().Interno().MensagemServidorIndisponivel(), std::string("aviso"),
           std::string("TopCentro"), 6);
}

// Lowers the manual flag on every way out of a composite send.
struct TBaixarFlag {
  ~TBaixarFlag() { core::DM().StatusSincronizacao = core::stsParado; }
};

// A foreground run (manual, not the automatic cycle) holds the flag.
bool ForegroundEmAndamento() {
  auto& dm = core::DM();
  return dm.StatusSincronizacao == core::stsEmAndamento && dm.StatusSincronizacaoAutomatica == core::stsParado;
}

}  // namespace

// ---- single-table sends ----

std::string TSincronizacaoService::EnviarCaixa(const std::string& ACaixaIdpk, bool AExibirAguardando) {
  Aguardar(AExibirAguardando, "Enviando caixa...");
  return ChamarSincronizadorTexto(Engine().Caixa(), KV_OPERACAO(PostPut, ACaixaIdpk));
}
std::string TSincronizacaoService::EnviarCliente(const std::string& AClienteIdpk, bool AExibirAguardando) {
  Aguardar(AExibirAguardando, "Enviando cliente...");
  return ChamarSincronizadorTexto(Engine().Cliente(), KV_OPERACAO(postPut, AClienteIdpk),
                                  KV_OPERACAO(PostPut, AClienteIdpk));
}
std::string TSincronizacaoService::EnviarValesCredito(const std::string& AValeCreditoIdpk, bool AExibirAguardando) {
  Aguardar(AExibirAguardando, "Enviando vales-crédito...");
  return ChamarSincronizadorTexto(Engine().ValeCredito(), KV_OPERACAO(Post, AValeCreditoIdpk));
}
std::string TSincronizacaoService::EnviarDevolucao(const std::string& ADevolucaoIdpk, bool AExibirAguardando) {
  // Fault mended (a run that says it is concluded leaves the return behind): a return waits until the lines
  // it names carry the server's ids, which a sale sent in this same run gets only when it comes back down;
  // that sale is fetched first, so the return goes up with it.
  std::vector<std::string> vendas;
  {
    db::Query q(core::DM().conexaoLeitura);
    q.SetSQL(std::string("select distinct dev_venda_idpk from devolucao where (sincronizacao = 1) and (metodo_sincronizacao = 1) "
                         "and (dev_venda_idpk > 0) and exists (select 1 from devolucao_item where (dei_devolucao_idpk = dev_idpk) "
                         "and (dei_venda_itens_idpk < 0))") +
             (ADevolucaoIdpk.empty() ? "" : " and (dev_idpk = :d)"));
    if (!ADevolucaoIdpk.empty()) q.ParamByName("d").SetValue(ADevolucaoIdpk);
    q.Open();
    for (; !q.Eof(); q.Next()) vendas.push_back(q.Fields(0).AsString());
  }
  for (const std::string& venda : vendas) ReceberVendas(venda, "", AExibirAguardando);
  Aguardar(AExibirAguardando, "Enviando devoluções...");
  std::string r = ChamarSincronizadorTexto(Engine().Devolucao(), KV_OPERACAO(Post, ADevolucaoIdpk));
  ChamarSincronizador(Engine().Devolucao(), KV_OPERACAO(Put, ADevolucaoIdpk));
  return r;
}
std::string TSincronizacaoService::EnviarFinanceiroContaLancamento(const std::string& AVendaIdpk,
                                                                   const std::string& ALancamentoIdpk,
                                                                   bool AExibirAguardando) {
  Aguardar(AExibirAguardando, "Enviando lançamentos de caixa...");
  return ChamarSincronizadorTexto(Engine().FinanceiroContaLancamento(), KV_OPERACAO(PostPut, AVendaIdpk, ALancamentoIdpk));
}
void TSincronizacaoService::EnviarFinanceiroMovimentoLancamento(const std::string& AFinanceiroMovimentoIdpk,
                                                                bool AExibirAguardando) {
  Aguardar(AExibirAguardando, "Enviando recebimentos de contas...");
  ChamarSincronizador(Engine().FinanceiroMovimentoLancamento(), KV_OPERACAO(Post, AFinanceiroMovimentoIdpk));
}
std::string TSincronizacaoService::EnviarNfceRecebimento(const std::string& ANfceIdpk, bool AExibirAguardando) {
  Aguardar(AExibirAguardando, "Enviando nfce de recebimento...");
  return ChamarSincronizadorTexto(Engine().Pdv(), KV_OPERACAO(PostNfceRecebimento, ANfceIdpk));
}
std::string TSincronizacaoService::EnviarVendaNfce(const std::string& AVendaIdpk, const std::string& AVendaIdpkAberta,
                                                   bool AExibirAguardando) {
  Aguardar(AExibirAguardando, "Enviando venda/nfce...");
  // A sale the server already holds is fetched by key through this service's sales receive, with its overlay.
  // (Through the process-wide service, not this object: the engine may outlive it.)
  Engine().Pdv().ReceberVendaPorChave = [](const std::string& chave) {
    return SincronizacaoService().ReceberVendas("", chave, true);
  };
  return ChamarSincronizadorTexto(Engine().Pdv(), KV_OPERACAO(Post, AVendaIdpk, AVendaIdpkAberta));
}
void TSincronizacaoService::EnviarCobrancasCartao(const std::string& ACobrancaCartaoIdpk, bool AExibirAguardando) {
  // Mends: a charge the server already holds (its answer lost) would be posted to it a second time.
  ReceberFinanceiroMovimentoCartao();
  Aguardar(AExibirAguardando, "Enviando cobranças de cartão...");
  ChamarSincronizador(Engine().FinanceiroCartao(), KV_OPERACAO(Post, ACobrancaCartaoIdpk));
}
void TSincronizacaoService::EnviarCobrancasPix(const std::string& ACobrancaPixIdpk, bool AExibirAguardando) {
  // Mends: a charge the server already holds (its answer lost) would be posted to it a second time.
  ReceberFinanceiroMovimentoPix();
  Aguardar(AExibirAguardando, "Enviando cobranças pix...");
  ChamarSincronizador(Engine().FinanceiroPix(), KV_OPERACAO(PostPixRecebido, ACobrancaPixIdpk));
}
void TSincronizacaoService::EnviarPersonalizacao(const std::string& APersonalizacaoIdpk, bool AExibirAguardando) {
  Aguardar(AExibirAguardando, "Enviando personalizações...");
  ChamarSincronizador(Engine().Personalizacao(), KV_OPERACAO(Post, APersonalizacaoIdpk));
}
std::string TSincronizacaoService::EnviarParametros(const std::string& AIdpk) {
  Aguardar(ExibirAguardando, "Enviando parametros...");
  return ChamarSincronizadorTexto(Engine().SistemaIntegrado(), KV_OPERACAO(PostParametro, AIdpk));
}
void TSincronizacaoService::AtualizarEmpresa() {
  Aguardar(ExibirAguardando, "Atualizando dados da empresa...");
  ChamarSincronizador(Engine().Empresa(), KV_OPERACAO(put), KV_OPERACAO(Put));
}
void TSincronizacaoService::EnviarErro() {
  Aguardar(ExibirAguardando, "Enviando erros...");
  Engine().Erro().Post();
}

void TSincronizacaoService::PrepararEnvio() {
  // A send from the error console may come before any run of this start has logged in: without a
  // login first it goes out with no token and fails ("Não foi possível sincronizar…") although the
  // server would take it. The login's answer is not acted upon, as for every send.
  LogarEnvio();
  // The engine's company is whatever the last run left: a run over several companies ends on the last
  // of them. A single send without setting it would upload the open company's rows under another
  // company's id (or be refused for it), so the open company and user are set first.
  Engine().SetEmpresaIdpk(core::Usuario().DadosUsuario().EmpresaAbertaIdpk);
  Engine().SetUsuarioIdpk(core::Usuario().DadosUsuario().Idpk);
}

// ---- composite sends ----

namespace {

// The closing step, on the main thread while the worker waits: the closing text when asked, then the
// main thread's half second; then the re-login screen when the login left no token.
void Fechamento(bool exibir, const std::string& texto, bool reloginSemToken) {
  AvisarRespostaNaoCompreendida();
  auto passo = [exibir, texto] {
    if (exibir) ChamarUI(SincronizacaoUI().Aguardando, texto);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  };
  if (SincronizacaoUI().NaThreadPrincipal)
    SincronizacaoUI().NaThreadPrincipal(passo);
  else
    passo();  // without a window (tools)
  if (reloginSemToken && Sincronizacao().Token().empty())
    ChamarUI(SincronizacaoUI().AbrirRota, std::string("ROUTE/AUTENTICAR"), Json::object());
}

}  // namespace

void TSincronizacaoService::EnviarTudo(const std::string& AEmpresaIdpk, const std::string& AVendaIdpkAberta) {
  const std::vector<TPendenciaEnvio> pendencias = PendenciasEnvio();
  if (pendencias.empty()) return;
  std::unique_lock trava(TravaSincronizacao(), std::try_to_lock);
  if (!trava.owns_lock() || ForegroundEmAndamento()) return;
  auto& dm = core::DM();
  dm.StatusSincronizacao = core::stsEmAndamento;
  TBaixarFlag baixar;
  IniciarRodadaRespostas();
  if (!Engine().Interno().TestarServidorOnline()) {
    SemInternet();
    return;
  }
  LogarEnvio();

  std::vector<std::string> empresas;
  {
    db::Query q(dm.conexaoLeitura);
    long long id = 0;
    if (!AEmpresaIdpk.empty() && core::TryStrToInt64(AEmpresaIdpk, id)) {
      q.SetSQL("select emp_idpk, emp_nome_razaosocial from empresa where emp_idpk = :e");
      q.ParamByName("e").SetValue(id);
      q.Open();
    } else if (AEmpresaIdpk.empty()) {
      q.Open("select emp_idpk, emp_nome_razaosocial from empresa");
    }
    for (; q.Active() && !q.Eof(); q.Next()) empresas.push_back(q.FieldByName("emp_idpk").AsString());
  }
  for (const std::string& empresa : empresas) {
    Engine().SetEmpresaIdpk(empresa);
    for (const TPendenciaEnvio& p : pendencias) {
      const bool token = !Engine().Token().empty();
      const std::string& t = p.table;
      if (t == "empresa" && token) AtualizarEmpresa();
      else if (t == "cliente" && token) EnviarCliente("", true);
      else if (t == "caixa" && token) EnviarCaixa("", true);
      else if (t == "venda/nfce" && token) EnviarVendaNfce("", AVendaIdpkAberta, true);
      else if (t == "financeiro_conta_lancamento" && token) EnviarFinanceiroContaLancamento("", "", true);
      else if (t == "financeiro_movimento_lancamento" && token) EnviarFinanceiroMovimentoLancamento("", true);
      else if (t == "nfce" && token) EnviarNfceRecebimento("", true);
      else if (t == "vale_credito" && token) EnviarValesCredito("", true);
      else if (t == "financeiro_movimento_cartao" && token) EnviarCobrancasCartao("", true);
      else if (t == "financeiro_movimento_pix" && token) EnviarCobrancasPix("", true);
      else if (t == "devolucao" && token) EnviarDevolucao("", true);
      else if (t == "sistema_integrado_parametro") EnviarParametros("");
      else if (t == "personalizacao") EnviarPersonalizacao("", true);
    }
  }
  VerificarPendenciasEnvio();
  Fechamento(ExibirAguardando, "Sincronização concluida!\r\nAguarde.", true);
}

std::string TSincronizacaoService::EnviarVenda(const std::string& AVendaIdpk, const std::string& AVendaIdpkAberta) {
  auto& dm = core::DM();
  std::unique_lock trava(TravaSincronizacao(), std::try_to_lock);
  if (!trava.owns_lock() || dm.StatusSincronizacao == core::stsEmAndamento ||
      dm.StatusSincronizacaoAutomatica == core::stsEmAndamento)
    return {};
  dm.StatusSincronizacao = core::stsEmAndamento;
  TBaixarFlag baixar;
  IniciarRodadaRespostas();
  LogarEnvio();
  Engine().SetEmpresaIdpk(core::Usuario().DadosUsuario().EmpresaAbertaIdpk);
  if (VerificarCaixaPendenteEnvio()) EnviarCaixa("", true);

  long long venda = 0;
  const bool vendaValida = core::TryStrToInt64(AVendaIdpk, venda);
  if (vendaValida) {
    db::Query q(dm.conexaoLeitura);
    q.SetSQL("select ven_cliente_idpk from venda where ven_idpk = :v");
    q.ParamByName("v").SetValue(venda);
    q.Open();
    if (!q.Eof() && q.FieldByName("ven_cliente_idpk").AsLargeInt() < 0)
      EnviarCliente(q.FieldByName("ven_cliente_idpk").AsString(), true);
    q.Close();
    q.SetSQL(
        "select sincronizacao, vac_idpk from venda_forma_pagamento left outer join vale_credito on "
        "vfp_vale_credito_idpk = vac_idpk where vfp_venda_idpk = :v and situacao = 'A' and sincronizacao = 1");
    q.ParamByName("v").SetValue(venda);
    q.Open();
    if (!q.Eof()) EnviarValesCredito("", true);
  }
  const std::string id = EnviarVendaNfce(AVendaIdpk, AVendaIdpkAberta, true);
  EnviarFinanceiroContaLancamento("", "", true);
  ReceberEstoquesProdutos();
  ReceberVendas(id, "", true);
  long long novo = 0;
  if (!id.empty() && core::TryStrToInt64(id, novo)) {
    std::string nfce;
    {
      db::Query q(dm.conexaoLeitura);
      q.SetSQL("select nof_idpk from nfce where nof_origem_id = :o and nof_origem = 1");
      q.ParamByName("o").SetValue(id);
      q.Open();
      if (!q.Eof()) nfce = q.FieldByName("nof_idpk").AsString();
    }
    if (!nfce.empty()) ReceberNfce(nfce);
    ReceberFinanceiroMovimentoCartao();
    ReceberFinanceiroMovimentoPix();
    ReceberFinanceiroMovimento();
  }
  VerificarPendenciasEnvio();
  Fechamento(ExibirAguardando, "Sincronização concluida!\r\nAguarde!", false);
  return id;
}

std::string TSincronizacaoService::EnviarDevolucaoFinalizada(const std::string& AEmpresaIdpk,
                                                             const std::string& ADevolucaoIdpk) {
  auto& dm = core::DM();
  std::unique_lock trava(TravaSincronizacao(), std::try_to_lock);
  if (!trava.owns_lock() || ForegroundEmAndamento()) return {};
  dm.StatusSincronizacao = core::stsEmAndamento;
  TBaixarFlag baixar;
  IniciarRodadaRespostas();
  if (!Engine().Interno().TestarServidorOnline()) {
    SemInternet();
    return {};
  }
  LogarEnvio();
  Engine().SetEmpresaIdpk(AEmpresaIdpk);
  if (VerificarCaixaPendenteEnvio()) EnviarCaixa("", true);
  std::string resultado;
  if (!ADevolucaoIdpk.empty()) {
    std::string vale;
    {
      db::Query q(dm.conexaoLeitura);
      q.SetSQL("select vac_idpk from vale_credito where vac_origem_id = :d");
      q.ParamByName("d").SetValue(ADevolucaoIdpk);
      q.Open();
      if (!q.Eof()) vale = q.FieldByName("vac_idpk").AsString();
    }
    if (!vale.empty()) EnviarValesCredito(vale, true);
    resultado = EnviarDevolucao(ADevolucaoIdpk, true);
    EnviarFinanceiroContaLancamento("", "", true);
  } else {
    EnviarValesCredito("", true);
    EnviarDevolucao("", true);
    EnviarFinanceiroContaLancamento("", "", true);
  }
  VerificarPendenciasEnvio();
  Fechamento(ExibirAguardando, "Sincronização concluida!\r\nAguarde!", false);
  return resultado;
}

void TSincronizacaoService::EnviarRecebimentosContas(const std::string& AEmpresaIdpk,
                                                     const std::string& AFinanceiroMovimentoIdpk) {
  if (ForegroundEmAndamento()) return;
  // The flag and the online test on the calling thread (the receivables list's, the main thread);
  // the sends on a worker of their own, which lowers the flag when it ends.
  auto& dm = core::DM();
  // Raised already only by the automatic cycle, which lowers it itself.
  const bool daAutomatica = dm.StatusSincronizacao == core::stsEmAndamento;
  auto baixar = [daAutomatica] {
    if (!daAutomatica) core::DM().StatusSincronizacao = core::stsParado;
  };
  dm.StatusSincronizacao = core::stsEmAndamento;
  IniciarRodadaRespostas();
  if (!Engine().Interno().TestarServidorOnline()) {
    SemInternet();
    baixar();
    return;
  }
  core::TMyThread::Anonymous(
      [this, AEmpresaIdpk, AFinanceiroMovimentoIdpk, baixar, login = ObjetoLoginEnvio()] {
        struct TFim {
          std::function<void()> f;
          ~TFim() { f(); }
        } fim{baixar};
        std::unique_lock trava(TravaSincronizacao(), std::try_to_lock);
        if (!trava.owns_lock()) return;
        LogarEnvio(login);
        Engine().SetEmpresaIdpk(AEmpresaIdpk);
        if (VerificarCaixaPendenteEnvio()) EnviarCaixa("", true);
        EnviarFinanceiroContaLancamento("", "", true);
        EnviarFinanceiroMovimentoLancamento(AFinanceiroMovimentoIdpk, true);
        EnviarCobrancasCartao("", true);
        EnviarCobrancasPix("", true);
        EnviarNfceRecebimento("", true);
        VerificarPendenciasEnvio();
        Fechamento(ExibirAguardando, "Sincronização concluida!\r\nAguarde.", true);
      },
      [] { ChamarUI(SincronizacaoUI().FecharAguardando); });
}

std::string TSincronizacaoService::EnviarCobrancaCartaoPix(const std::string& AIdpk, const std::string& ATipo) {
  std::string id = AIdpk;
  id.erase(0, id.find_first_not_of(" \t\r\n"));
  if (id.empty()) return {};
  std::lock_guard trava(TravaSincronizacao());
  LogarEnvio();
  Engine().SetEmpresaIdpk(core::Usuario().DadosUsuario().EmpresaAbertaIdpk);
  std::string resultado;
  if (ATipo == "pix") {
    ChamarUI(SincronizacaoUI().Aguardando, std::string("Enviando cobrança pix..."));
    resultado = ChamarSincronizadorTexto(Engine().FinanceiroPix(), KV_OPERACAO(PostPixRecebido, AIdpk));
    ReceberFinanceiroMovimentoPix();
  } else {
    ChamarUI(SincronizacaoUI().Aguardando, std::string("Enviando cobrança de cartão..."));
    resultado = ChamarSincronizadorTexto(Engine().FinanceiroCartao(), KV_OPERACAO(Post, AIdpk));
    ReceberFinanceiroMovimentoCartao();
  }
  ChamarUI(SincronizacaoUI().FecharAguardando);
  return resultado;
}

}  // namespace kv::sync
