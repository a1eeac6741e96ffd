// The PayGo Web provider of the TEF component: turns each operation into a transaction of the library
// binding, bridges the binding's callbacks to the component's events, maps the transaction data into
// the last response and sends confirmations and reversals.
//
// Invariants:
// - A payment amount is sent in whole cents (fractions of a cent dropped); amounts of 0 or less, and
//   amounts under one cent, are refused before the library hears of them.
// - Only an amount field loses the point of a typed "12.34"; other fields keep what was typed.
// - Every approved response still waiting for its confirmation is confirmed before a new operation.
#pragma once

#include <memory>
#include <string>

#include "payment/krv_tef_api.h"
#include "payment/pgweb_api.h"

namespace kv::payment {

class TKrvTEFAPIClassPayGoWeb : public TKrvTEFAPIClass {
 public:
  explicit TKrvTEFAPIClassPayGoWeb(TKrvTEFAPIComum* owner);
  ~TKrvTEFAPIClassPayGoWeb() override;

  TKrvTEFPGWebAPI& TEFPayGoAPI() { return *api_; }
  const std::string& DiretorioTrabalho() const { return diretorio_; }
  void SetDiretorioTrabalho(const std::string& v);
  uint8_t OperacaoVenda = PWOPER_SALE;
  uint8_t OperacaoAdministrativa = PWOPER_ADMIN;
  uint8_t OperacaoCancelamento = PWOPER_SALEVOID;
  std::string Autorizador;
  // The pending transaction the library reported last (empty once resolved).
  const std::string& PendenteExtRef() const { return pndExtRef_; }
  const std::string& PendenteAuthSyst() const { return pndAuthSyst_; }

  TFabricaResposta FabricaResposta() const override;
  void RegistrarInicioOperacao(TKrvTEFAPIMetodo metodo) override;
  void InterpretarDadosDaTransacao() override;
  void Inicializar() override;
  void DesInicializar() override;
  bool EfetuarPagamento(double valor, TKrvTEFModalidadePagamento modalidade, TKrvTEFTiposCartao cartoes,
                        TKrvTEFModalidadeFinanciamento financiamento, uint8_t parcelas, double dataPreDatado,
                        const std::string& dadosAdicionais) override;
  bool EfetuarAdministrativa(TKrvTEFOperacao op) override;
  bool EfetuarAdministrativa(const std::string& codOperacao) override;
  bool CancelarTransacao(const std::string& nsu, const std::string& codAut, double dataHora, double valor,
                         const std::string& codFinalizacao, const std::string& rede) override;
  void FinalizarTransacao(const std::string& rede, const std::string& nsu, const std::string& codFinalizacao,
                          TKrvTEFStatusTransacao status) override;
  void ResolverTransacaoPendente(TKrvTEFStatusTransacao status) override;
  bool PendenteInformada(std::string& rede, std::string& nsu) const override;
  void AbortarTransacaoEmAndamento() override;
  // The other PIN-pad slots keep the base "not implemented": the library binding has no such calls
  // (all of them optional there), so there is nothing to forward them to.
  void ExibirMensagemPinPad(const std::string& msg) override;
  std::string VersaoAPI() override;

  // The parameter lines of a payment, in the order they are sent (exposed for the checks of the request).
  std::vector<std::string> ParametrosPagamento(double valor, TKrvTEFModalidadePagamento modalidade,
                                               TKrvTEFTiposCartao cartoes,
                                               TKrvTEFModalidadeFinanciamento financiamento, uint8_t parcelas,
                                               double dataPreDatado, const std::string& dadosAdicionais);
  // "12.34" typed in an amount field becomes "1234".
  static std::string AjustarRespostaValor(const std::string& resposta, const TKrvTEFPGWebAPIDefinicaoCampo& def);
  static TKrvTEFAPIDefinicaoCampo ConverterDefinicao(const TKrvTEFPGWebAPIDefinicaoCampo& d);

 private:
  void LigarEventos();
  void AvaliarTransacaoPendente(uint32_t& status, const std::string& reqNum, const std::string& locRef,
                                const std::string& extRef, const std::string& virtMerch, const std::string& authSyst);
  TKrvTEFAPI& Componente();

  std::unique_ptr<TKrvTEFPGWebAPI> api_;
  std::string diretorio_;
  std::string pndReqNum_, pndLocRef_, pndExtRef_, pndVirtMerch_, pndAuthSyst_;
};

}  // namespace kv::payment
