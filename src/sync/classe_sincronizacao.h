// The synchronisation service: decides what moves between the local database and the server, in
// which order, for which company and since when, and drives the entity synchronisers of the engine
// (Sincronizacao()). One process-wide instance (SincronizacaoService()); every operation blocks its
// caller and is meant for worker threads.
//
// Receiving:
// - BuscarAlteracoes: the incremental receive of one company. It asks the server which tables
//   changed since the company's mark (config.data_ultima_sincronizacao) and runs the receive steps
//   those tables name, always in one fixed order (ReceberAlteracoes), whatever order the list has.
// - ReceberTudo: the full receive of every company of the logged user, with a period per group.
// Sending: EnviarTudo (everything pending of the open company, in the fixed family order),
// EnviarVenda, EnviarDevolucaoFinalizada, EnviarRecebimentosContas, EnviarCobrancaCartaoPix and the
// single-table sends. Pending checks: VerificarPendenciasEnvio and friends.
//
// Invariants:
// - A company's mark moves only when every step of the run reached its end: a download cut short,
//   an incomplete changed-table list, a refused login or an exception keep the old mark, so the
//   next run asks for the same changes again. The new mark is the server clock taken at the start
//   of the run, pulled back 45 s (incremental) or 300 s (full), so changes made on the server
//   while a run is going are asked for again.
// - Every run holds TravaSincronizacao() from start to end; a manual run that finds it taken is
//   refused ("Ja existe uma sincronização em andamento!"), the full receive waits for it. The data
//   module's flags are raised for the run and lowered on every way out.
// - A stored password or token is forgotten only when the server explicitly refuses a run's login (a
//   send's login never forgets them);
//   a login without an answer leaves them as they are and the run ends without moving data.
// - Company ids reach SQL only as bound parameters.
#pragma once

#include <optional>

#include <QDateTime>
#include <nlohmann/json_fwd.hpp>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kv::db {
class Connection;
}

namespace kv::sync {

class TSincronizacao;

// One table family with rows waiting for upload.
struct TPendenciaEnvio {
  std::string table;
  int count = 0;
};

// A statement of the pending-upload checks that failed, with the tag it logs under.
using TFalhaPendencia = std::function<void(const std::exception& e, const std::string& tag)>;

// The pending-upload checks of company `empresa` on connection `c` (its caller holds it): the table
// families with rows waiting, in the sending order, the sale in progress (`vendaAberta`, when given)
// left out; and whether rows wait with a server message. Each family is one or two existence tests
// through an index from its waiting rows, so what a check reads does not grow with the uploaded
// history. A failing statement goes to `falha` and counts as nothing waiting.
std::vector<TPendenciaEnvio> BuscarPendenciasEnvio(db::Connection& c, long long empresa, const long long* vendaAberta,
                                                   const TFalhaPendencia& falha);
bool ExistemErrosEnvio(db::Connection& c, long long empresa, const TFalhaPendencia& falha);

class TSincronizacaoService {
 public:
  TSincronizacaoService();
  ~TSincronizacaoService();
  TSincronizacaoService(const TSincronizacaoService&) = delete;
  TSincronizacaoService& operator=(const TSincronizacaoService&) = delete;

  // State of a run (read by callers when it is over).
  QDateTime DataSincronizacao;           // the mark handed to each receive step; invalid = everything
  std::string UltimaUfSincronizada;
  std::string CidadeIdpk;
  bool JaSincronizou = false;
  std::atomic<bool> AtualizarParametros{false};
  std::atomic<bool> AtualizarTela{false};
  std::atomic<bool> ExibirAguardando{false};

  // Each step's name as it runs ("ReceberProdutos", ...), for progress and diagnostics.
  std::function<void(const std::string& passo)> OnPasso;
  // The steps of the last runs that were cut short (cleared when a run starts).
  std::vector<std::string> PassosIncompletos() const;
  // Whether the last receive run (manual, full or automatic) ended with a failure; the top bar then
  // says so instead of "all in order" until a run succeeds.
  bool UltimoRecebimentoFalhou() const { return FUltimoRecebimentoFalhou.load(); }
  // Records how a receive run ended and shows it in the top bar.
  void RegistrarRecebimento(bool ok);

  // ---- receive steps: each downloads one family with DataSincronizacao; false when cut short ----
  bool ReceberEmpresas();
  bool ReceberUsuarios();
  bool ReceberPermissoes();
  bool ReceberVendedor();
  bool ReceberParametros();
  bool ReceberPersonalizacao();
  bool ReceberSequenciaFiscal();
  bool ReceberRegraPreenchimentoFiscal();
  bool ReceberTabelaPrecoFiscal();
  bool ReceberRegraFiscal();
  bool ReceberCategorias();
  bool ReceberCidades();
  bool ReceberOrigensProdutos();
  bool ReceberUnidadesProdutos();
  bool ReceberTabelaAnp();
  bool ReceberNcmsProdutos();
  bool ReceberProdutos();
  bool ReceberCodBarraPacoteProdutos();
  bool ReceberEstoquesProdutos();
  bool ReceberProdutoAdicional();
  bool ReceberProdutoAdicionalItem();
  bool ReceberClientes();
  bool ReceberValeCredito(const std::string& AIdpk, bool AExcluidos);
  bool ReceberTabelasPrecos();
  bool ReceberFormasPagamento();
  bool ReceberCondicoesPagamento();
  bool ReceberFinanceiroCategoria();
  bool ReceberFinanceiroConta();
  bool ReceberFinanceiroContaPos();
  bool ReceberFinanceiroMovimento();
  bool ReceberFinanceiroMovimentoLancamento();
  bool ReceberFinanceiroMovimentoBoleto();
  bool ReceberFinanceiroMovimentoPix();
  bool ReceberFinanceiroMovimentoCartao();
  bool ReceberCaixas();
  bool ReceberFinanceiroContaLancamento();
  bool ReceberNfce(const std::string& ANfceIdpk);
  bool ReceberDevolucoes(const std::string& AIdpk, const std::string& AVendaIdpk, bool AExcluidas);
  bool ReceberExclusoes();
  bool ReceberIbpt();
  // The sales download; answers the synchroniser's result (the sale's id) unchanged.
  std::string ReceberVendas(const std::string& AVendaIdpk, const std::string& AIdEmpotente, bool AExibirAguardando);
  bool ReceberExclusoesVendas(bool AExibirAguardando);

  // ---- incremental receive ----
  // Runs the steps the list names, in the fixed order; removes the entries it used. False when a
  // step that ran was cut short.
  bool ReceberAlteracoes(std::vector<std::string>& ATabelasReceber, bool AExibirAguardando);
  // The incremental receive of one company (empty: the user's open company). True when it reached
  // its end and stored the new mark.
  bool BuscarAlteracoes(const std::string& AEmpresaIdpk, bool AAtualizarDadosTela, bool AExibirAguardando);
  // Deleted and changed sales/orders of the open company since `AUltimaSincronizacao`.
  void BuscarAlteracoesPedidos(const QDateTime& AUltimaSincronizacao);

  // ---- full receive ----
  // True when every company reached its end (each one's mark stored).
  bool ReceberTudo(const QDateTime& ADataCadastros, const QDateTime& ADataVendas, const QDateTime& ADataFinanceiro,
                   const QDateTime& ADataContasReceber, bool AReceberTudo);
  void ReceberNcmEmpresa();

  // ---- sending ----
  std::string EnviarCaixa(const std::string& ACaixaIdpk, bool AExibirAguardando);
  std::string EnviarCliente(const std::string& AClienteIdpk, bool AExibirAguardando);
  std::string EnviarValesCredito(const std::string& AValeCreditoIdpk, bool AExibirAguardando);
  std::string EnviarDevolucao(const std::string& ADevolucaoIdpk, bool AExibirAguardando);
  std::string EnviarFinanceiroContaLancamento(const std::string& AVendaIdpk, const std::string& ALancamentoIdpk,
                                              bool AExibirAguardando);
  void EnviarFinanceiroMovimentoLancamento(const std::string& AFinanceiroMovimentoIdpk, bool AExibirAguardando);
  std::string EnviarNfceRecebimento(const std::string& ANfceIdpk, bool AExibirAguardando);
  std::string EnviarVendaNfce(const std::string& AVendaIdpk, const std::string& AVendaIdpkAberta, bool AExibirAguardando);
  void EnviarCobrancasCartao(const std::string& ACobrancaCartaoIdpk, bool AExibirAguardando);
  void EnviarCobrancasPix(const std::string& ACobrancaPixIdpk, bool AExibirAguardando);
  void EnviarPersonalizacao(const std::string& APersonalizacaoIdpk, bool AExibirAguardando);
  std::string EnviarParametros(const std::string& AIdpk);
  void AtualizarEmpresa();
  void EnviarErro();

  void EnviarTudo(const std::string& AEmpresaIdpk, const std::string& AVendaIdpkAberta);
  std::string EnviarVenda(const std::string& AVendaIdpk, const std::string& AVendaIdpkAberta);
  std::string EnviarDevolucaoFinalizada(const std::string& AEmpresaIdpk, const std::string& ADevolucaoIdpk);
  void EnviarRecebimentosContas(const std::string& AEmpresaIdpk, const std::string& AFinanceiroMovimentoIdpk);
  std::string EnviarCobrancaCartaoPix(const std::string& AIdpk, const std::string& ATipo);

  // ---- pending checks ----
  void VerificarPendenciasEnvio();
  void VerificarPendenciasEnvioComErro();
  void VerificarPendenciasEnvioErros();
  bool VerificarCaixaPendenteEnvio();
  // A copy of the pending list of the last check.
  std::vector<TPendenciaEnvio> PendenciasEnvio() const;

  // The send login, then the open company and user as the engine's company and user; the single-table
  // sends of the error console run after it (the sends themselves do not log in).
  void PrepararEnvio();

  // Overlay text of a step when ExibirAguardando.
  void MostrarPasso(const std::string& passo, const std::string& texto);

 private:
  TSincronizacao& Engine();
  // The login of the run: true when the server accepted it. A refusal forgets the stored password
  // and token (and opens the re-login screen when `abrirRelogin`); no answer changes nothing.
  bool Logar(bool abrirRelogin, bool exibirAguardando, const std::string& textoAguardando = "Fazendo login...");
  // The login of a send: the logged user's login object (ObjetoLoginEnvio, built on the calling thread)
  // goes to the server and its answer is not examined. A refusal leaves the stored password and token
  // as they are; the send goes on with whatever token the engine holds.
  static nlohmann::ordered_json ObjetoLoginEnvio();
  void LogarEnvio(nlohmann::ordered_json payload = ObjetoLoginEnvio());
  void ClearList();
  void SemAcessoEmpresa(const std::string& AEmpresaIdpk);
  // The server clock minus `segundos`; nothing when the server's clock is not known (the device's clock
  // may run ahead of the server's: a mark taken from it would pass changes never received).
  std::optional<QDateTime> NovaMarca(int segundos);

  bool Concluido(const std::string& passo, bool ok);

  std::atomic<bool> FUltimoRecebimentoFalhou{false};
  mutable std::mutex FIncompletosMutex;
  std::vector<std::string> FIncompletos;
  mutable std::mutex FPendenciasMutex;
  std::vector<TPendenciaEnvio> FPendenciasEnvio;
};

// The process-wide service (created on first use).
TSincronizacaoService& SincronizacaoService();
void LiberarSincronizacaoService();

// The company's stored mark (invalid when it has none or no config row).
QDateTime MarcaEmpresa(const std::string& empresaIdpk);

}  // namespace kv::sync
