// The synchronisation engine: one object for the run, with its own connection to the local database
// (its default transaction is the engine's transaction), one synchroniser per server resource, the
// shared last answer, the bearer token, company and user ids fanned out to the synchronisers, the
// server login with its cache, and the re-authentication every synchroniser calls on a 401.
//
// Invariants:
// - Token and company id changes reach all 47 synchronisers; the user id reaches only
//   `UsuarioTipoPermissao`.
// - A login that gets no answer changes nothing: the stored password, the token and the cache stay.
//   Only an explicit refusal signs the user out (stored password and token cleared, cache deleted,
//   the token emptied everywhere).
// - A cached login is used only for the same password and while its token is valid for more than
//   900 seconds; no request goes out then.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sync/sincronizacao_auth.h"
#include "sync/sincronizacao_erro.h"
#include "sync/sincronizacao_exclusoes.h"
#include "sync/sincronizacao_interno.h"
#include "sync/sincronizacao_pai.h"
#include "sync/sincronizacao_ultima_alteracao.h"
#include "sync/sincronizadores_entidades.h"

namespace kv::db {
class Connection;
class Transaction;
}  // namespace kv::db

namespace kv::sync {

// The product id of this point-of-sale system at the server.
inline constexpr long long kSistemaIntegradoIdpk = 517341123;

// How the engine reaches the logged user for a re-login, and how it tells the user it failed.
struct TUsuarioReautenticacao {
  // E-mail, password and id of the logged user; empty e-mail: nobody to log in.
  std::function<void(std::string& email, std::string& senha, std::string& idpk)> Credenciais;
  // Stores the user's password and token (empty ones sign the user out).
  std::function<void(const std::string& senha, const std::string& token, const std::string& usuarioIdpk)>
      AtualizarDadosUsuarioReautenticacao;
  // The error toast (kind "erro", "TopCentro", 6 s) and the closing of the wait overlay.
  std::function<void(const std::string& texto)> MostrarErro;
  std::function<void()> FecharAguarde;
};

// Installs the API client's internet probe as core's TemInternet. The program does it at its start,
// so that a start whose engine could not be built still answers from the probe.
void InstalarVerificadorInternet();

class TSincronizacao {
 public:
  // Connects to `database` (empty: the data module's file). Raises std::runtime_error
  // "Erro de conexão com o banco de dados: ..." when it cannot.
  explicit TSincronizacao(const std::string& ambiente, const std::string& database = "");
  ~TSincronizacao();
  TSincronizacao(const TSincronizacao&) = delete;
  TSincronizacao& operator=(const TSincronizacao&) = delete;

  // Login through the cache; see the invariants. The device object is added to `payload` when it
  // has none. Nothing when there is no payload or no answer. `doCache`, when given, says whether the
  // answer is the cached login (as old as that login) rather than the server's answer of now.
  std::optional<Json> Autenticar(Json* payload, bool forceAuth, bool* doCache = nullptr);
  // The re-login of the logged user; true when a new token is in place.
  bool Reautenticar();
  bool HaveConnection();

  std::string Token() const;
  void SetToken(const std::string& value);
  std::string EmpresaIdpk() const;
  void SetEmpresaIdpk(const std::string& value);
  std::string UsuarioIdpk() const;
  void SetUsuarioIdpk(const std::string& value);
  std::string AuthFilePath() const;
  const std::string& Ambiente() const { return FAmbiente; }

  void SetUsuarioReautenticacao(TUsuarioReautenticacao u);
  TUsuarioReautenticacao UsuarioReautenticacao() const;

  db::Connection& ConexaoSinc() { return *FConexaoSinc; }
  db::Transaction& TransacaoSinc();
  TApiResponse* Response() { return FResponse.get(); }
  const std::vector<TSincronizacaoPai*>& Sincronizadores() const { return FTodos; }

  TAuth& Auth() { return *FAuth; }
  TErro& Erro() { return *FErro; }
  TFinanceiroMovimentoBoleto& Boleto() { return *FBoleto; }
  TProduto& Produto() { return *FProduto; }
  TProdutoAnp& ProdutoAnp() { return *FProdutoAnp; }
  TProdutoEstoque& ProdutoEstoque() { return *FProdutoEstoque; }
  TProdutoOrigem& ProdutoOrigem() { return *FProdutoOrigem; }
  TProdutoUnidade& ProdutoUnidade() { return *FProdutoUnidade; }
  TProdutoPacoteBarra& ProdutoPacoteBarra() { return *FProdutoPacoteBarra; }
  TProdutoAdicionais& ProdutoAdicional() { return *FProdutoAdicional; }
  TProdutoNcm& ProdutoNcm() { return *FProdutoNcm; }
  TCliente& Cliente() { return *FCliente; }
  TFinanceiroMovimentoPix& Pix() { return *FPix; }
  TSequenciaFiscal& SequenciaFiscal() { return *FSequenciaFiscal; }
  TVenda& Venda() { return *FVenda; }
  TFormaPgto& FormaPgto() { return *FFormaPgto; }
  TCondicaoPgto& CondicaoPgto() { return *FcondicaoPgto; }
  TTabelaPreco& TabelaPreco() { return *FTabelaPreco; }
  TFinanceiroBanco& FinanceiroBanco() { return *FFinanceiroBanco; }
  TFinanceiroCategoria& FinanceiroCategoria() { return *FFinanceiroCategoria; }
  TFinanceiroConta& FinanceiroConta() { return *FFinanceiroConta; }
  TFinanceiroMovimentoPix& FinanceiroPix() { return *FFinanceiroPix; }
  TFinanceiroMovimentoCartao& FinanceiroCartao() { return *FFinanceiroCartao; }
  TFinanceiroBancoPos& FinanceiroBancoPos() { return *FFinanceiroBancoPos; }
  TFinanceiroContaLancamento& FinanceiroContaLancamento() { return *FFinanceiroContaLancamento; }
  TFinanceiroMovimentoLancamento& FinanceiroMovimentoLancamento() { return *FFinanceiroMovimentoLancamento; }
  TCaixa& Caixa() { return *FCaixa; }
  TCidade& Cidade() { return *FCidade; }
  TIbpt& Ibpt() { return *FIbpt; }
  TFinanceiroMovimento& ContaReceber() { return *FContaReceber; }
  TExclusoes& Exclusoes() { return *FExclusoes; }
  TRegraFiscal& RegraFiscal() { return *FRegraFiscal; }
  TNfce& Nfce() { return *FNfce; }
  TNotaFiscalRegraPreenchimento& NotaFiscalRegraPreenchimento() { return *FNotaFiscalRegraPreenchimento; }
  TFiscalTabelaPreco& FiscalTabelaPreco() { return *FFiscalTabelaPreco; }
  TUltimaAlteracao& UltimaAlteracao() { return *FUltimaAlteracao; }
  TUsuarioEmpresa& UsuarioEmpresa() { return *FUsuarioEmpresa; }
  TUsuarioTipoPermissao& UsuarioTipoPermissao() { return *FUsuarioTipoPermissao; }
  TVendedores& Vendedor() { return *FVendedor; }
  TInterno& Interno() { return *FInterno; }
  TEmpresa& Empresa() { return *FEmpresa; }
  TCategoria& Categoria() { return *FCategoria; }
  TPdv& Pdv() { return *FPdv; }
  TSistemaIntegrado& SistemaIntegrado() { return *FSistemaIntegrado; }
  TDevolucao& Devolucao() { return *FDevolucao; }
  TValeCredito& ValeCredito() { return *FValeCredito; }
  TPersonalizacao& Personalizacao() { return *FPersonalizacao; }

 private:
  template <class T>
  std::unique_ptr<T> Criar();
  // Clears the sign-in after an explicit refusal (on the main thread).
  void ReagirRecusa(const std::optional<Json>& resposta, bool recusa, const std::string& caminho,
                    const std::string& idpk);

  mutable std::mutex FMutex;
  std::string FToken;
  std::string FAmbiente;
  std::unique_ptr<db::Connection> FConexaoSinc;
  bool FRegistrada = false;
  std::string FEmpresaIdpk;
  std::string FUsuarioIdpk;
  std::string FAuthFilePath;
  // The re-authentication closure every synchroniser is given (Reautenticar of this engine).
  TReauthentication reauthenticate;
  std::unique_ptr<TApiResponse> FResponse;
  TUsuarioReautenticacao FUsuario;
  std::vector<TSincronizacaoPai*> FTodos;

  std::unique_ptr<TAuth> FAuth;
  std::unique_ptr<TErro> FErro;
  std::unique_ptr<TFinanceiroMovimentoBoleto> FBoleto;
  std::unique_ptr<TProduto> FProduto;
  std::unique_ptr<TProdutoAnp> FProdutoAnp;
  std::unique_ptr<TProdutoEstoque> FProdutoEstoque;
  std::unique_ptr<TProdutoOrigem> FProdutoOrigem;
  std::unique_ptr<TProdutoUnidade> FProdutoUnidade;
  std::unique_ptr<TProdutoPacoteBarra> FProdutoPacoteBarra;
  std::unique_ptr<TProdutoAdicionais> FProdutoAdicional;
  std::unique_ptr<TProdutoNcm> FProdutoNcm;
  std::unique_ptr<TCliente> FCliente;
  std::unique_ptr<TFinanceiroMovimentoPix> FPix;
  std::unique_ptr<TSequenciaFiscal> FSequenciaFiscal;
  std::unique_ptr<TVenda> FVenda;
  std::unique_ptr<TFormaPgto> FFormaPgto;
  std::unique_ptr<TCondicaoPgto> FcondicaoPgto;
  std::unique_ptr<TTabelaPreco> FTabelaPreco;
  std::unique_ptr<TFinanceiroBanco> FFinanceiroBanco;
  std::unique_ptr<TFinanceiroCategoria> FFinanceiroCategoria;
  std::unique_ptr<TFinanceiroConta> FFinanceiroConta;
  std::unique_ptr<TFinanceiroMovimentoPix> FFinanceiroPix;
  std::unique_ptr<TFinanceiroMovimentoCartao> FFinanceiroCartao;
  std::unique_ptr<TFinanceiroBancoPos> FFinanceiroBancoPos;
  std::unique_ptr<TFinanceiroContaLancamento> FFinanceiroContaLancamento;
  std::unique_ptr<TFinanceiroMovimentoLancamento> FFinanceiroMovimentoLancamento;
  std::unique_ptr<TCaixa> FCaixa;
  std::unique_ptr<TCidade> FCidade;
  std::unique_ptr<TIbpt> FIbpt;
  std::unique_ptr<TFinanceiroMovimento> FContaReceber;
  std::unique_ptr<TExclusoes> FExclusoes;
  std::unique_ptr<TRegraFiscal> FRegraFiscal;
  std::unique_ptr<TNfce> FNfce;
  std::unique_ptr<TNotaFiscalRegraPreenchimento> FNotaFiscalRegraPreenchimento;
  std::unique_ptr<TFiscalTabelaPreco> FFiscalTabelaPreco;
  std::unique_ptr<TUltimaAlteracao> FUltimaAlteracao;
  std::unique_ptr<TUsuarioEmpresa> FUsuarioEmpresa;
  std::unique_ptr<TUsuarioTipoPermissao> FUsuarioTipoPermissao;
  std::unique_ptr<TVendedores> FVendedor;
  std::unique_ptr<TInterno> FInterno;
  std::unique_ptr<TEmpresa> FEmpresa;
  std::unique_ptr<TCategoria> FCategoria;
  std::unique_ptr<TPdv> FPdv;
  std::unique_ptr<TSistemaIntegrado> FSistemaIntegrado;
  std::unique_ptr<TDevolucao> FDevolucao;
  std::unique_ptr<TValeCredito> FValeCredito;
  std::unique_ptr<TPersonalizacao> FPersonalizacao;
};

}  // namespace kv::sync
