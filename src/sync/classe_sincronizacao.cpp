/*
 * Drives the receiving side of synchronisation: it logs in, asks the server which tables changed
 * since a company's mark, downloads those families and stores a new mark. The steps take no date
 * or company of their own; they read DataSincronizacao, CidadeIdpk and the engine's company, user
 * and token, so BuscarAlteracoes fills these before it calls ReceberAlteracoes. A step announces
 * itself, passes the mark to its entity synchroniser and turns the answer into a bool that is
 * combined upwards and decides whether the mark may move. BuscarAlteracoesPedidos is a shorter
 * path over the same engine, for sales and their deletions, which stores no mark. Both paths hold
 * TravaSincronizacao(), because engine, service state and status flags are shared.
 */
#include "sync/classe_sincronizacao.h"

#include <algorithm>
#include <optional>

#include "core/classe_empresa.h"
#include "core/classe_usuario.h"
#include "core/db/query.h"
#include "core/dm.h"
#include "core/formato_br.h"
#include "core/resource_json.h"
#include "sync/chamada_sincronizador.h"
#include "sync/sincronizacao_global.h"
#include "sync/sincronizacao_ui.h"

namespace kv::sync {

namespace {

std::unique_ptr<TSincronizacaoService> g_servico;
std::mutex g_servicoMutex;

// An invalid date and one at or before DataHoraZero() mean the same here: never synchronised.
// MarcaEmpresa answers DataHoraZero() for a missing mark, so testing only isValid() would not be
// enough.
bool EhZero(const QDateTime& d) { return !d.isValid() || d <= core::DataHoraZero(); }

// Company ids are integers; anything else names no company.
std::optional<long long> IdEmpresa(const std::string& id) {
  long long v = 0;
  if (!core::TryStrToInt64(id, v)) return std::nullopt;
  return v;
}

std::string Aparar(const std::string& s) {
  // A string of nothing but blanks has to leave early, since the length below needs a real first
  // position. For "  12 " the first kept character is at 2 and the last at 3, so the length is 3 -
  // 2 + 1 = 2 and the result is "12".
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// First entry equal to `nome` removed; true when there was one.
bool RetirarTabelaAlterada(std::vector<std::string>& lista, const std::string& nome) {
  if (nome.empty()) return false;
  auto it = std::find(lista.begin(), lista.end(), nome);
  if (it == lista.end()) return false;
  // Only the first match goes. If the server's list names a table twice, the second entry stays in
  // the caller's list; the step still runs once, because ReceberAlteracoes tests each rule a
  // single time.
  lista.erase(it);
  return true;
}

}  // namespace

TSincronizacaoService& SincronizacaoService() {
  std::lock_guard lock(g_servicoMutex);
  // Created under the mutex so that two threads arriving first at the same time still share one
  // instance. The mutex covers only creation and release, not what callers then do with the
  // reference.
  if (!g_servico) g_servico = std::make_unique<TSincronizacaoService>();
  return *g_servico;
}

// References handed out earlier dangle after this, so no run may still be using the service. A
// later SincronizacaoService() call builds a fresh instance with its state back at the defaults.
void LiberarSincronizacaoService() {
  std::lock_guard lock(g_servicoMutex);
  g_servico.reset();
}

// An id that is not an integer, a company without a config row and a null mark all give
// DataHoraZero(), which EhZero recognises and which makes the steps ask for everything.
QDateTime MarcaEmpresa(const std::string& empresaIdpk) {
  auto id = IdEmpresa(empresaIdpk);
  if (!id) return core::DataHoraZero();
  db::Query q(core::DM().conexaoLeitura);
  q.SetSQL("select data_ultima_sincronizacao from config where empresa_idpk = :e");
  q.ParamByName("e").SetValue(*id);
  q.Open();
  if (q.Eof() || q.Fields(0).IsNull()) return core::DataHoraZero();
  return q.Fields(0).AsDateTime();
}

TSincronizacaoService::TSincronizacaoService() {
  DataSincronizacao = core::DataHoraZero();
  // Creating the service also resets the data module's global flag, so the first
  // SincronizacaoService() call must not happen while something else relies on that flag being
  // raised.
  core::DM().StatusSincronizacao = core::stsParado;
}

TSincronizacaoService::~TSincronizacaoService() { ClearList(); }

TSincronizacao& TSincronizacaoService::Engine() { return Sincronizacao(); }

// Hands `ok` back unchanged so a step can end with `return Concluido(...)`. Only failures are
// noted, under the mutex, because PassosIncompletos() may be read from another thread while a run
// is going.
bool TSincronizacaoService::Concluido(const std::string& passo, bool ok) {
  if (!ok) {
    std::lock_guard lock(FIncompletosMutex);
    FIncompletos.push_back(passo);
  }
  return ok;
}

void TSincronizacaoService::RegistrarRecebimento(bool ok) {
  FUltimoRecebimentoFalhou = !ok;
  // The first flag comes from the pending list of the last check; nothing is counted again here,
  // so it is only as fresh as that check.
  ChamarUI(SincronizacaoUI().StatusPendencias, !PendenciasEnvio().empty(), !ok);
}

std::vector<std::string> TSincronizacaoService::PassosIncompletos() const {
  std::lock_guard lock(FIncompletosMutex);
  return FIncompletos;
}

// OnPasso is told of the step even when the overlay is off; the text needs both ExibirAguardando
// and a non-empty string.
void TSincronizacaoService::MostrarPasso(const std::string& passo, const std::string& texto) {
  if (OnPasso) OnPasso(passo);
  if (ExibirAguardando && !texto.empty()) ChamarUI(SincronizacaoUI().Aguardando, texto);
}

// ---- receive steps ----

#define KV_PASSO(passo, texto, propriedade, ...)                  \
  MostrarPasso(passo, texto);                                     \
  auto& s = Engine().propriedade();                               \
  s.SetultimaSincronizacao(DataSincronizacao);                    \
  return Concluido(passo, ChamarSincronizador(s, __VA_ARGS__).ok);

// KV_PASSO is the whole body of a step, its return included, so nothing can follow it. The
// KV_OPERACAO forms are tried from left to right at compile time and only the first one the
// synchroniser accepts is called; `get` and `Get` cover the two spellings found among the classes.
// When none fits, the call answers ok and the step counts as complete, so a misspelt operation
// name compiles and silently downloads nothing.
bool TSincronizacaoService::ReceberEmpresas() {
  KV_PASSO("ReceberEmpresas", "Sincronizando dados da empresa...", Empresa, KV_OPERACAO(get), KV_OPERACAO(Get))
}
bool TSincronizacaoService::ReceberUsuarios() {
  KV_PASSO("ReceberUsuarios", "Sincronizando usuários...", UsuarioEmpresa, KV_OPERACAO(get), KV_OPERACAO(Get))
}
bool TSincronizacaoService::ReceberPermissoes() {
  KV_PASSO("ReceberPermissoes", "Sincronizando permissões...", UsuarioTipoPermissao, KV_OPERACAO(Get), KV_OPERACAO(get))
}
bool TSincronizacaoService::ReceberVendedor() {
  KV_PASSO("ReceberVendedor", "Sincronizando vendedores...", Vendedor, KV_OPERACAO(get), KV_OPERACAO(Get))
}
bool TSincronizacaoService::ReceberParametros() {
  KV_PASSO("ReceberParametros", "Sincronizando parametros...", SistemaIntegrado, KV_OPERACAO(GetParametro))
}
bool TSincronizacaoService::ReceberPersonalizacao() {
  KV_PASSO("ReceberPersonalizacao", "Sincronizando personalizações...", Personalizacao, KV_OPERACAO(Get),
           KV_OPERACAO(get))
}
bool TSincronizacaoService::ReceberSequenciaFiscal() {
  KV_PASSO("ReceberSequenciaFiscal", "Sincronizando sequencia fiscal...", SequenciaFiscal, KV_OPERACAO(get),
           KV_OPERACAO(Get))
}
bool TSincronizacaoService::ReceberRegraPreenchimentoFiscal() {
  KV_PASSO("ReceberRegraPreenchimentoFiscal", "Sincronizando regras preenchimento fiscal...",
           NotaFiscalRegraPreenchimento, KV_OPERACAO(Get), KV_OPERACAO(get))
}
bool TSincronizacaoService::ReceberTabelaPrecoFiscal() {
  KV_PASSO("ReceberTabelaPrecoFiscal", "Sincronizando tabelas de preço fiscal...", FiscalTabelaPreco,
           KV_OPERACAO(get), KV_OPERACAO(Get))
}
bool TSincronizacaoService::ReceberRegraFiscal() {
  KV_PASSO("ReceberRegraFiscal", "Sincronizando regras fiscais...", RegraFiscal, KV_OPERACAO(get), KV_OPERACAO(Get))
}
bool TSincronizacaoService::ReceberCategorias() {
  KV_PASSO("ReceberCategorias", "Sincronizando categorias...", Categoria, KV_OPERACAO(Get), KV_OPERACAO(get))
}
bool TSincronizacaoService::ReceberCidades() {
  KV_PASSO("ReceberCidades", "Sincronizando cidades...", Cidade, KV_OPERACAO(get), KV_OPERACAO(Get))
}
bool TSincronizacaoService::ReceberOrigensProdutos() {
  KV_PASSO("ReceberOrigensProdutos", "Sincronizando origens produtos...", ProdutoOrigem, KV_OPERACAO(get),
           KV_OPERACAO(Get))
}
bool TSincronizacaoService::ReceberUnidadesProdutos() {
  KV_PASSO("ReceberUnidadesProdutos", "Sincronizando unidades...", ProdutoUnidade, KV_OPERACAO(get), KV_OPERACAO(Get))
}
bool TSincronizacaoService::ReceberTabelaAnp() {
  KV_PASSO("ReceberTabelaAnp", "Sincronizando tabela ANP...", ProdutoAnp, KV_OPERACAO(get), KV_OPERACAO(Get))
}
bool TSincronizacaoService::ReceberNcmsProdutos() {
  KV_PASSO("ReceberNcmsProdutos", "Sincronizando NCM dos produtos...", ProdutoNcm, KV_OPERACAO(Get), KV_OPERACAO(get))
}
bool TSincronizacaoService::ReceberProdutos() {
  KV_PASSO("ReceberProdutos", "Sincronizando produtos...", Produto, KV_OPERACAO(Get), KV_OPERACAO(get))
}
bool TSincronizacaoService::ReceberCodBarraPacoteProdutos() {
  KV_PASSO("ReceberCodBarraPacoteProdutos", "Sincronizando código de barras dos pacotes...", ProdutoPacoteBarra,
           KV_OPERACAO(get), KV_OPERACAO(Get))
}
bool TSincronizacaoService::ReceberEstoquesProdutos() {
  KV_PASSO("ReceberEstoquesProdutos", "Sincronizando estoques...", ProdutoEstoque, KV_OPERACAO(get), KV_OPERACAO(Get))
}
// This step and ReceberProdutoAdicionalItem share one synchroniser but call different operations
// on it. Each sets the mark again, so either can run without the other.
bool TSincronizacaoService::ReceberProdutoAdicional() {
  KV_PASSO("ReceberProdutoAdicional", "Sincronizando produtos adicionais...", ProdutoAdicional,
           KV_OPERACAO(GetGrupoAdicionais))
}
bool TSincronizacaoService::ReceberProdutoAdicionalItem() {
  KV_PASSO("ReceberProdutoAdicionalItem", "Sincronizando produtos adicionais itens...", ProdutoAdicional,
           KV_OPERACAO(GetItensAdicionais))
}
bool TSincronizacaoService::ReceberClientes() {
  // Declared before the macro because the candidate lambdas capture by reference and name it in
  // their calls. The forms with an argument come first, so a class that has both kinds is called
  // with the empty string.
  const std::string vazio;
  KV_PASSO("ReceberClientes", "Sincronizando clientes...", Cliente, KV_OPERACAO(get, vazio), KV_OPERACAO(Get, vazio),
           KV_OPERACAO(get), KV_OPERACAO(Get))
}
// An empty `AIdpk` is how ReceberAlteracoes asks without naming a credit. It calls this step
// twice, with `AExcluidos` false and then true, as one call covers only one of the two values.
bool TSincronizacaoService::ReceberValeCredito(const std::string& AIdpk, bool AExcluidos) {
  KV_PASSO("ReceberValeCredito", "Sincronizando vale créditos...", ValeCredito, KV_OPERACAO(Get, AIdpk, AExcluidos),
           KV_OPERACAO(get, AIdpk, AExcluidos))
}
bool TSincronizacaoService::ReceberTabelasPrecos() {
  KV_PASSO("ReceberTabelasPrecos", "Sincronizando tabelas preços...", TabelaPreco, KV_OPERACAO(Get), KV_OPERACAO(get))
}
bool TSincronizacaoService::ReceberFormasPagamento() {
  KV_PASSO("ReceberFormasPagamento", "Sincronizando formas de pagamento...", FormaPgto, KV_OPERACAO(Get),
           KV_OPERACAO(get))
}
bool TSincronizacaoService::ReceberCondicoesPagamento() {
  KV_PASSO("ReceberCondicoesPagamento", "Sincronizando condições de pagamento...", CondicaoPgto, KV_OPERACAO(Get),
           KV_OPERACAO(get))
}
bool TSincronizacaoService::ReceberFinanceiroCategoria() {
  KV_PASSO("ReceberFinanceiroCategoria", "Sincronizando categorias financeiras...", FinanceiroCategoria,
           KV_OPERACAO(Get), KV_OPERACAO(get))
}
bool TSincronizacaoService::ReceberFinanceiroConta() {
  KV_PASSO("ReceberFinanceiroConta", "Sincronizando contas financeiras...", FinanceiroConta, KV_OPERACAO(Get),
           KV_OPERACAO(get))
}
bool TSincronizacaoService::ReceberFinanceiroContaPos() {
  KV_PASSO("ReceberFinanceiroContaPos", "Sincronizando maquininhas POS...", FinanceiroBancoPos, KV_OPERACAO(Get),
           KV_OPERACAO(get))
}
bool TSincronizacaoService::ReceberCaixas() {
  KV_PASSO("ReceberCaixas", "Sincronizando caixas...", Caixa, KV_OPERACAO(Get), KV_OPERACAO(get))
}
bool TSincronizacaoService::ReceberFinanceiroContaLancamento() {
  KV_PASSO("ReceberFinanceiroContaLancamento", "Sincronizando lançamentos dos caixas...", FinanceiroContaLancamento,
           KV_OPERACAO(Get), KV_OPERACAO(get))
}
// The receivables' payment entries on their own, from the last synchronisation date.
bool TSincronizacaoService::ReceberFinanceiroMovimentoLancamento() {
  KV_PASSO("ReceberFinanceiroMovimentoLancamento", "Sincronizando lançamentos financeiros...",
           FinanceiroMovimentoLancamento, KV_OPERACAO(Get))
}
bool TSincronizacaoService::ReceberNfce(const std::string& ANfceIdpk) {
  const std::string chave;
  KV_PASSO("ReceberNfce", "Sincronizando NFC-e...", Nfce, KV_OPERACAO(Get, ANfceIdpk, chave),
           KV_OPERACAO(get, ANfceIdpk, chave))
}
bool TSincronizacaoService::ReceberDevolucoes(const std::string& AIdpk, const std::string& AVendaIdpk, bool AExcluidas) {
  KV_PASSO("ReceberDevolucoes", "Sincronizando devoluções...", Devolucao, KV_OPERACAO(Get, AIdpk, AVendaIdpk, AExcluidas),
           KV_OPERACAO(get, AIdpk, AVendaIdpk, AExcluidas))
}
bool TSincronizacaoService::ReceberExclusoes() {
  KV_PASSO("ReceberExclusoes", "Excluíndo Registros...", Exclusoes, KV_OPERACAO(get))
}

#undef KV_PASSO

// The financial movements ask for the last 12 months when the run asks for everything.
#define KV_PASSO_FINANCEIRO(passo, texto, propriedade)                                                  \
  MostrarPasso(passo, texto);                                                                           \
  auto& s = Engine().propriedade();                                                                     \
  s.SetultimaSincronizacao(EhZero(DataSincronizacao) ? QDateTime::currentDateTime().addMonths(-12)      \
                                                     : DataSincronizacao);

// Unlike KV_PASSO, this macro stops after setting the mark and leaves `s` in scope for the lines
// that follow. With no stored mark, a run made in March asks from March of the year before; with a
// mark, the mark is used as it is.
bool TSincronizacaoService::ReceberFinanceiroMovimento() {
  KV_PASSO_FINANCEIRO("ReceberFinanceiroMovimento", "Sincronizando contas a receber...", ContaReceber)
  bool ok = ChamarSincronizador(s, KV_OPERACAO(Get, false), KV_OPERACAO(Get)).ok;
  // A second download on the same synchroniser, this time with the flag set. The call stands to
  // the left of `&&`, so it runs even when the first one was cut short, and either failure makes
  // the step incomplete. If the class has no form taking the flag, this part answers ok.
  const bool renegociadas = true;
  return Concluido("ReceberFinanceiroMovimento", ChamarSincronizador(s, KV_OPERACAO(Get, renegociadas)).ok && ok);
}
bool TSincronizacaoService::ReceberFinanceiroMovimentoBoleto() {
  KV_PASSO_FINANCEIRO("ReceberFinanceiroMovimentoBoleto", "Sincronizando boletos...", Boleto)
  return Concluido("ReceberFinanceiroMovimentoBoleto", ChamarSincronizador(s, KV_OPERACAO(Get), KV_OPERACAO(get)).ok);
}
bool TSincronizacaoService::ReceberFinanceiroMovimentoPix() {
  KV_PASSO_FINANCEIRO("ReceberFinanceiroMovimentoPix", "Sincronizando pix...", Pix)
  bool ok = ChamarSincronizador(s, KV_OPERACAO(GetPixCobranca)).ok;
  const std::string vazio;
  ChamarSincronizador(s, KV_OPERACAO(GetPixInstantaneo, vazio));
  // The answer of the second download is not looked at directly: the step's result joins the first
  // call's answer with what UltimoDownloadCompleto() reports. It must therefore be read after both
  // calls.
  return Concluido("ReceberFinanceiroMovimentoPix", s.UltimoDownloadCompleto() && ok);
}
bool TSincronizacaoService::ReceberFinanceiroMovimentoCartao() {
  KV_PASSO_FINANCEIRO("ReceberFinanceiroMovimentoCartao", "Sincronizando cartão...", FinanceiroCartao)
  return Concluido("ReceberFinanceiroMovimentoCartao", ChamarSincronizador(s, KV_OPERACAO(Get), KV_OPERACAO(get)).ok);
}

#undef KV_PASSO_FINANCEIRO

// Answers an id, not success, and does not pass through Concluido. A caller that needs to know
// whether the download was whole must ask Venda().UltimoGetCompleto() afterwards, as
// ReceberAlteracoes does.
std::string TSincronizacaoService::ReceberVendas(const std::string& AVendaIdpk, const std::string& AIdEmpotente,
                                                 bool AExibirAguardando) {
  // Changes the shared member, not just this call, so later steps that use MostrarPasso follow the
  // same choice.
  ExibirAguardando = AExibirAguardando;
  if (OnPasso) OnPasso("ReceberVendas");
  if (AExibirAguardando) ChamarUI(SincronizacaoUI().Aguardando, std::string("Sincronizando vendas e pedidos..."));
  auto& s = Engine().Venda();
  s.SetultimaSincronizacao(DataSincronizacao);
  const std::string vazio;
  // `AVendaIdpk` wins when both arguments are given, and `AIdEmpotente` is then ignored. With both
  // empty the download is not narrowed to one sale.
  if (!AVendaIdpk.empty()) return ChamarSincronizadorTexto(s, KV_OPERACAO(Get, AVendaIdpk, vazio));
  if (!AIdEmpotente.empty()) return ChamarSincronizadorTexto(s, KV_OPERACAO(Get, vazio, AIdEmpotente));
  return ChamarSincronizadorTexto(s, KV_OPERACAO(Get, vazio, vazio));
}

// Leaves ExibirAguardando untouched and does not record a failure in the incomplete steps. Its
// answer goes straight to BuscarAlteracoesPedidos, which refreshes the screen only on true.
bool TSincronizacaoService::ReceberExclusoesVendas(bool AExibirAguardando) {
  if (OnPasso) OnPasso("ReceberExclusoesVendas");
  if (AExibirAguardando) ChamarUI(SincronizacaoUI().Aguardando, std::string("Excluíndo vendas/pedidos..."));
  auto& s = Engine().Exclusoes();
  s.SetultimaSincronizacao(DataSincronizacao);
  return s.getExclusaoVendas();
}

bool TSincronizacaoService::ReceberIbpt() {
  MostrarPasso("ReceberIbpt", "Sincronizando IBPT...");
  long long cidade = 0;
  if (!core::TryStrToInt64(CidadeIdpk, cidade)) return true;  // no city: no state to ask for
  std::string uf;
  {
    // The block ends the query's life before the download starts, so it is not kept open during
    // the network call.
    db::Query q(core::DM().conexaoLeitura);
    q.SetSQL("select cid_uf from cidade where cid_idpk = :c");
    q.ParamByName("c").SetValue(cidade);
    q.Open();
    if (!q.Eof()) uf = q.FieldByName("cid_uf").AsString();
  }
  // Skips a state already handled in this run. It also covers a city missing from the table: `uf`
  // stays empty and equals the value cleared at the start of BuscarAlteracoes, so nothing is
  // requested.
  if (uf == UltimaUfSincronizada) return true;
  // Set before the download, so the state counts as handled even if the call fails. The failure is
  // still returned and keeps the mark, and the end of the run clears this field, so the next run
  // can ask again.
  UltimaUfSincronizada = uf;
  if (ExibirAguardando) ChamarUI(SincronizacaoUI().Aguardando, "Sincronizando NCMs do " + uf);
  auto& s = Engine().Ibpt();
  s.SetultimaSincronizacao(DataSincronizacao);
  return Concluido("ReceberIbpt", ChamarSincronizador(s, KV_OPERACAO(get, uf), KV_OPERACAO(Get, uf)).ok);
}

// ---- incremental receive ----

bool TSincronizacaoService::ReceberAlteracoes(std::vector<std::string>& ATabelasReceber, bool AExibirAguardando) {
  ExibirAguardando = AExibirAguardando;
  bool ok = true;
  // A rule fires when its entry is in the list (the entry is taken out even without a token);
  // the rules marked once are tested only on the first company of a run.
  auto regra = [&](const char* tabela, bool umaVez = false) {
    // Returns before touching the list, so on later companies the entry of a once-only table stays
    // in it, unlike that of a rule skipped for lack of a token.
    if (umaVez && JaSincronizou) return false;
    return RetirarTabelaAlterada(ATabelasReceber, tabela) && !Engine().Token().empty();
  };
  // `r` is already computed when this runs, so a failed step does not stop those after it. With
  // results true, false, true, all three steps run and `ok` ends false.
  auto passo = [&](bool r) { ok = r && ok; };

  // The screen flag is raised whatever the step answered, since a download that was cut short may
  // already have changed local rows.
  if (regra("exclusao")) { passo(ReceberExclusoes()); AtualizarTela = true; }
  if (regra("cidade", true)) passo(ReceberCidades());
  if (regra("empresa")) passo(ReceberEmpresas());
  if (regra("usuario_tipo_permissao")) passo(ReceberPermissoes());
  // One table name drives two steps, users and then sellers; there is no separate entry for
  // sellers.
  if (regra("usuario_empresa")) { passo(ReceberUsuarios()); passo(ReceberVendedor()); }
  if (regra("ibpt")) passo(ReceberIbpt());
  if (regra("produto_categoria")) passo(ReceberCategorias());
  if (regra("produto_origem", true)) passo(ReceberOrigensProdutos());
  if (regra("produto_unidade", true)) passo(ReceberUnidadesProdutos());
  if (regra("produto_anp", true)) passo(ReceberTabelaAnp());
  if (regra("produto_ncm", true)) passo(ReceberNcmsProdutos());
  if (regra("produto")) { passo(ReceberProdutos()); AtualizarTela = true; }
  if (regra("produto_pacote_barra")) passo(ReceberCodBarraPacoteProdutos());
  if (regra("produto_estoque")) passo(ReceberEstoquesProdutos());
  if (regra("produto_adicional")) passo(ReceberProdutoAdicional());
  if (regra("produto_adicional_item")) passo(ReceberProdutoAdicionalItem());
  if (regra("cliente")) { passo(ReceberClientes()); AtualizarTela = true; }
  if (regra("vale_credito")) {
    passo(ReceberValeCredito("", false));
    passo(ReceberValeCredito("", true));
    AtualizarTela = true;
  }
  // Besides the screen, this raises AtualizarParametros, which callers read after the run.
  // BuscarAlteracoes lowers it at the start, so a true value belongs to the latest run.
  if (regra("sistema_integrado_parametro")) {
    passo(ReceberParametros());
    AtualizarParametros = true;
    AtualizarTela = true;
  }
  if (regra("personalizacao")) { passo(ReceberPersonalizacao()); AtualizarTela = true; }
  if (regra("forma_pagamento")) passo(ReceberFormasPagamento());
  if (regra("condicao_pagamento")) passo(ReceberCondicoesPagamento());
  if (regra("tabela_preco")) passo(ReceberTabelasPrecos());
  if (regra("financeiro_categoria")) passo(ReceberFinanceiroCategoria());
  if (regra("financeiro_conta")) passo(ReceberFinanceiroConta());
  if (regra("financeiro_banco_pos")) passo(ReceberFinanceiroContaPos());
  if (regra("financeiro_movimento")) { passo(ReceberFinanceiroMovimento()); AtualizarTela = true; }
  // Not in the list the receive is known by: the receivables' download brings only the entries nested in
  // receivables that changed, so an entry changed on the server by itself (a payment reversed there)
  // never reached the device, whose receivable kept showing the wrong balance.
  if (regra("financeiro_movimento_lancamento")) { passo(ReceberFinanceiroMovimentoLancamento()); AtualizarTela = true; }
  if (regra("financeiro_movimento_boleto")) { passo(ReceberFinanceiroMovimentoBoleto()); AtualizarTela = true; }
  if (regra("financeiro_movimento_pix")) { passo(ReceberFinanceiroMovimentoPix()); AtualizarTela = true; }
  if (regra("financeiro_movimento_cartao")) passo(ReceberFinanceiroMovimentoCartao());
  if (regra("caixa")) { passo(ReceberCaixas()); AtualizarTela = true; }
  if (regra("financeiro_conta_lancamento")) { passo(ReceberFinanceiroContaLancamento()); AtualizarTela = true; }
  if (regra("venda")) {
    // The id it answers is of no use here; whether the download was whole is asked of the
    // synchroniser just below, before anything else can use it.
    ReceberVendas("", "", AExibirAguardando);
    // A sales page or record that failed keeps the mark.
    passo(Concluido("ReceberVendas", Engine().Venda().UltimoGetCompleto()));
    AtualizarTela = true;
  }
  // The only step without a rule: it runs on every call, whatever the list names and even without
  // a token. Its failure keeps the mark like any other.
  passo(ReceberSequenciaFiscal());
  if (regra("nota_fiscal_regra_preenchimento")) passo(ReceberRegraPreenchimentoFiscal());
  if (regra("fiscal_tabela_preco")) passo(ReceberTabelaPrecoFiscal());
  if (regra("regra_fiscal")) passo(ReceberRegraFiscal());
  if (regra("nfce")) { passo(ReceberNfce("")); AtualizarTela = true; }
  if (regra("devolucao")) {
    passo(ReceberDevolucoes("", "", false));
    passo(ReceberDevolucoes("", "", true));
    AtualizarTela = true;
  }
  // Entries that no rule took remain in the caller's list and do not count as failures.
  return ok;
}

// The server's `data_hora` is read as a Brazilian-format date and time. With `segundos` = 45, a
// server time of 10:00:30 gives 09:59:45. Missing server data or text that does not parse gives no
// value, and the caller decides what to do.
std::optional<QDateTime> TSincronizacaoService::NovaMarca(int segundos) {
  if (auto dados = Engine().Interno().ServidorDados()) {
    QDateTime servidor;
    if (core::TryStrToDateTimeBR(core::PegarJsonTexto(*dados, "data_hora"), servidor)) return servidor.addSecs(-segundos);
  }
  return std::nullopt;
}

Json TSincronizacaoService::ObjetoLoginEnvio() {
  const core::TDadosUsuario u = core::Usuario().DadosUsuario();
  // The same three fields that Logar sends; a change to the login format has to be made in both
  // places. The object carries the stored password, so keep it out of logs.
  return Json{{"email", u.Email}, {"senha", u.Senha}, {"sistema", u.SistemaIdpk}};
}

void TSincronizacaoService::LogarEnvio(Json payload) { Engine().Autenticar(&payload, false); }

bool TSincronizacaoService::Logar(bool abrirRelogin, bool exibirAguardando, const std::string& textoAguardando) {
  const core::TDadosUsuario u = core::Usuario().DadosUsuario();
  Json payload = {{"email", u.Email}, {"senha", u.Senha}, {"sistema", u.SistemaIdpk}};
  if (exibirAguardando) ChamarUI(SincronizacaoUI().Aguardando, textoAguardando);
  std::optional<Json> resposta = Engine().Autenticar(&payload, false);
  // Only this exact status counts as a login. No answer, or any other answer that RecusaExplicita
  // does not recognise, falls through to false with the credentials kept.
  if (resposta && core::PegarJsonTexto(*resposta, "status") == "sucesso") return true;
  if (RecusaExplicita(resposta)) {
    // Only the server's refusal clears the stored password and token. Clearing them on a timeout or an
    // unreachable server would lose the credentials and lock the user out of the offline sign-in.
    core::Usuario().AtualizarDadosUsuarioReautenticacao("", "", u.Idpk);
    if (abrirRelogin) ChamarUI(SincronizacaoUI().AbrirRota, std::string("ROUTE/AUTENTICAR"), Json::object());
  }
  return false;
}

bool TSincronizacaoService::BuscarAlteracoes(const std::string& AEmpresaIdpk, bool AAtualizarDadosTela,
                                             bool AExibirAguardando) {
  ExibirAguardando = AExibirAguardando;
  auto& dm = core::DM();
  // Tries the lock without waiting, so a second request is answered at once instead of queueing
  // behind a long run. Declared before `baixar`, it is released after it: the flag is lowered and
  // the result recorded while the lock is still held.
  std::unique_lock trava(TravaSincronizacao(), std::try_to_lock);
  if (!trava.owns_lock() || dm.StatusSincronizacao == core::stsEmAndamento ||
      dm.StatusSincronizacaoAutomatica == core::stsEmAndamento) {
    ChamarUI(SincronizacaoUI().Toast, std::string("Ja existe uma sincronização em andamento!"), std::string("aviso"),
             std::string("TopCentro"), 3);
    return false;
  }
  dm.StatusSincronizacao = core::stsEmAndamento;
  // Its destructor puts the shared state back on every way out, exceptions included. `ok` starts
  // false, so each early return below is recorded as a failed receive without further code. The
  // refusal above happens before this object exists and so leaves the last recorded result alone.
  struct Baixar {
    TSincronizacaoService* s;
    bool ok = false;
    ~Baixar() {
      s->UltimaUfSincronizada.clear();
      s->JaSincronizou = false;
      core::DM().StatusSincronizacao = core::stsParado;
      s->RegistrarRecebimento(ok);
    }
  } baixar{this};
  UltimaUfSincronizada.clear();
  AtualizarParametros = false;
  // Starts from the caller's wish; the steps can only raise it, never lower it.
  AtualizarTela = AAtualizarDadosTela;
  {
    std::lock_guard lock(FIncompletosMutex);
    FIncompletos.clear();
  }

  IniciarRodadaRespostas();
  // Checked before the login, so an unreachable server ends the run with its own message and no
  // login is attempted.
  if (!Engine().Interno().TestarServidorOnline()) {
    ChamarUI(SincronizacaoUI().Toast, Engine().Interno().MensagemServidorIndisponivel(), std::string("aviso"),
             std::string("TopCentro"), 6);
    return false;
  }
  if (!Logar(true, ExibirAguardando)) {
    AvisarRespostaNaoCompreendida();
    return false;
  }

  const core::TDadosUsuario u = core::Usuario().DadosUsuario();
  // An empty or blank argument means the user's open company. The user data is read after the
  // login, not before it.
  const std::string empresa = Aparar(AEmpresaIdpk).empty() ? u.EmpresaAbertaIdpk : Aparar(AEmpresaIdpk);
  // An id that is not an integer leaves this without a value, and both the company query and the
  // storing of the mark are then skipped.
  const auto id = IdEmpresa(empresa);

  std::string cidade;
  bool existe = false;
  if (id) {
    db::Query q(dm.conexaoLeitura);
    q.SetSQL("select emp_idpk, emp_cidade_idpk from empresa where emp_idpk = :e");
    q.ParamByName("e").SetValue(*id);
    q.Open();
    if (!q.Eof()) {
      existe = true;
      cidade = q.FieldByName("emp_cidade_idpk").AsString();
    }
  }
  DataSincronizacao = MarcaEmpresa(empresa);
  // Kept for two later uses: the fallback when the server's clock is unknown, and telling the UI
  // whether this company had been synchronised before.
  const QDateTime marcaAnterior = DataSincronizacao;
  // Without the server's clock the mark stays: the next run asks for the same changes again.
  const QDateTime novaMarca = NovaMarca(45).value_or(marcaAnterior);

  bool completo = true;
  if (existe) {
    // This state must be in place before the list is requested and the steps run: ReceberIbpt
    // reads CidadeIdpk, and the engine works for the company and user set here.
    CidadeIdpk = cidade;
    Engine().SetEmpresaIdpk(empresa);
    Engine().SetUsuarioIdpk(u.Idpk);
    if (ExibirAguardando) ChamarUI(SincronizacaoUI().Aguardando, std::string("Buscando alterações"));
    Engine().UltimaAlteracao().SetultimaSincronizacao(DataSincronizacao);
    bool listaCompleta = true;
    std::vector<std::string> lista = Engine().UltimaAlteracao().Get(&listaCompleta);
    // A list that arrived incomplete is still worked through, but the run then ends as incomplete
    // and the mark stays. An empty list that is complete runs no step at all and lets the mark
    // advance.
    completo = listaCompleta;
    if (!lista.empty()) {
      // The server's refusal of this company comes as the first entry in place of a table name.
      // Returning here keeps the mark and records the run as failed.
      if (lista.front() == "PERMISSAO_ACESSO_EMPRESA") {
        SemAcessoEmpresa(empresa);
        return false;
      }
      // The call stands on the left so that it runs even when `completo` is already false;
      // swapped, a partial list would skip the steps altogether.
      completo = ReceberAlteracoes(lista, AExibirAguardando) && completo;
    }
    JaSincronizou = true;
  }
  if (!completo) {
    AvisarRespostaNaoCompreendida();
    // A download that stopped short keeps the old mark: moving it past changes never received would lose
    // them for good (the next run asks for the same changes again).
    return false;
  }

  if (id) {
    // Writes go through the write connection inside its transaction, while the reads above use the
    // read connection. An exception here leaves with `baixar.ok` still false.
    dm.ExecInTransaction(dm.transacaoEscrita, [&] {
      db::Query q(dm.conexaoEscrita, &dm.transacaoEscrita);
      q.SetSQL("update config set data_ultima_sincronizacao = :data_ultima_sincronizacao where empresa_idpk = :e");
      q.ParamByName("data_ultima_sincronizacao").SetValue(novaMarca);
      q.ParamByName("e").SetValue(*id);
      q.ExecSQL();
    });
  }
  ChamarUI(SincronizacaoUI().UltimaSincronizacao, novaMarca, !EhZero(marcaAnterior));
  // Set last, once the mark is stored and shown, so anything that throws earlier is recorded as a
  // failure.
  baixar.ok = true;
  return true;
}

void TSincronizacaoService::BuscarAlteracoesPedidos(const QDateTime& AUltimaSincronizacao) {
  auto& dm = core::DM();
  // The lock held by any other run (an automatic cycle included) skips this refresh: two runs at once
  // would share the engine's one connection and transaction; the list's next tick asks again.
  std::unique_lock trava(TravaSincronizacao(), std::try_to_lock);
  // Gives up silently, with no message, unlike BuscarAlteracoes.
  if (!trava.owns_lock() || dm.StatusSincronizacao == core::stsEmAndamento) return;
  dm.StatusSincronizacao = core::stsEmAndamento;
  // Only lowers the flag. This refresh does not call RegistrarRecebimento, so its outcome never
  // changes what the top bar says about the last receive.
  struct Baixar {
    ~Baixar() { core::DM().StatusSincronizacao = core::stsParado; }
  } baixar;
  AtualizarTela = false;
  // A refused login still opens the re-login screen here, though no waiting text is shown.
  if (!Logar(true, false)) return;
  const core::TDadosUsuario u = core::Usuario().DadosUsuario();
  Engine().SetEmpresaIdpk(u.EmpresaAbertaIdpk);
  Engine().SetUsuarioIdpk(u.Idpk);
  Engine().UltimaAlteracao().SetultimaSincronizacao(AUltimaSincronizacao);
  std::vector<std::string> lista = Engine().UltimaAlteracao().Get();
  if (lista.empty()) return;
  if (lista.front() == "PERMISSAO_ACESSO_EMPRESA") {
    SemAcessoEmpresa(u.EmpresaAbertaIdpk);
    return;
  }
  // The order of the conditions matters: the entry is removed first, then the token is checked,
  // and only then does the download run. The screen is refreshed only if that download answers
  // true.
  if (RetirarTabelaAlterada(lista, "exclusao") && !Engine().Token().empty() && ReceberExclusoesVendas(false))
    AtualizarTela = true;
  if (RetirarTabelaAlterada(lista, "venda") && !Engine().Token().empty()) {
    ReceberVendas("", "", false);
    AtualizarTela = true;
  }
}

void TSincronizacaoService::SemAcessoEmpresa(const std::string& AEmpresaIdpk) {
  // The callback takes its own copy and does not capture `this`, so it can run after this method
  // and its run are over.
  const std::string empresa = AEmpresaIdpk;
  ChamarUI(SincronizacaoUI().Perguntar, std::string("Sem permissão de acesso a empresa!\r\n\r\nDeseja descartá-la?"),
           std::function<void()>([empresa] {
             auto& dm = core::DM();
             try {
               const core::TDadosUsuario u = core::Usuario().DadosUsuario();
               long long usuario = 0, emp = 0;
               core::TryStrToInt64(u.Idpk, usuario);
               core::TryStrToInt64(empresa, emp);
               std::string proxima;
               // Removing the link and looking for another company share one transaction, so the
               // select already sees the deletion and cannot offer the discarded company again.
               dm.ExecInTransaction(dm.transacaoEscrita, [&] {
                 db::Query q(dm.conexaoEscrita, &dm.transacaoEscrita);
                 q.SetSQL("delete from usuario_empresa where (use_usuario_idpk = :u) and (use_empresa_idpk = :e)");
                 q.ParamByName("u").SetValue(usuario);
                 q.ParamByName("e").SetValue(emp);
                 q.ExecSQL();
                 q.SetSQL("select use_empresa_idpk from usuario_empresa where use_usuario_idpk = :u");
                 q.ParamByName("u").SetValue(usuario);
                 q.Open();
                 // The query has no ordering, so with several companies left the choice is
                 // whichever row comes first.
                 if (!q.Eof()) proxima = q.FieldByName("use_empresa_idpk").AsString();
               });
               // The switch happens after the transaction has ended, so a failed deletion jumps to
               // the handler below and leaves the open company as it was. With no company left,
               // the user is sent to the user-switch screen instead.
               if (!proxima.empty()) {
                 core::Usuario().TrocarEmpresaAbertaUsuario(proxima);
                 ChamarUI(SincronizacaoUI().CarregaDadosEmpresa);
               } else {
                 ChamarUI(SincronizacaoUI().Toast, std::string("Nenhuma empresa encontrada para o usuário logado!"),
                          std::string("aviso"), std::string("TopCentro"), 5);
                 ChamarUI(SincronizacaoUI().AbrirRota, std::string("ROUTE/CONTROLEUSUARIO"),
                          Json{{"acao", "trocar_usuario"}});
               }
             } catch (const std::exception& e) {
               // The callback deals with its own exceptions, since it may run when no receive is
               // there to catch them: the error is logged and the user sees a short message.
               dm.RegistrarExcecao(e, "SemAcessoEmpresa", "classe.sincronizacao");
               ChamarUI(SincronizacaoUI().Toast, std::string("Não foi possível excluir a empresa do usuário!"),
                        std::string("erro"), std::string("TopCentro"), 5);
             }
           }));
}

}  // namespace kv::sync
