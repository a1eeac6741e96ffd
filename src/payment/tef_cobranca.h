// The rules of a TEF charge, apart from its screen: which payment request a payment form's
// classification and the operator's choices make, the instalment texts and checks, and the charge's
// journal, which keeps the charge (origin, line, form, amount, classification, account, instalments)
// on disk from before the request until its movement is recorded or its transaction reversed.
//
// Invariants:
// - A charge is journalled before the payment request leaves; its entry is closed only once the
//   movement is committed (or the transaction reversed), so a restart finds every charge in between.
// - An approved charge is recorded at most once: the movement and the payment line's mark are one
//   transaction, skipped when a card or PIX movement with the same network, NSU and reference exists.
// - Journal files are written to a temporary name, synced and renamed.
#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "payment/cobranca_campos.h"
#include "payment/cobranca_registros.h"
#include "payment/krv_tef_comum.h"

namespace kv::payment {

class TKrvTEFResp;

// The payment request for a classification (nothing is sent when `Enviar` is false).
struct TPedidoTef {
  bool Enviar = false;
  TKrvTEFModalidadePagamento Modalidade = TKrvTEFModalidadePagamento::tefmpNaoDefinido;
  TKrvTEFTiposCartao Cartoes = 0;
  TKrvTEFModalidadeFinanciamento Financiamento = TKrvTEFModalidadeFinanciamento::tefmfNaoDefinido;
  uint8_t Parcelas = 0;
};
TPedidoTef MapearPedidoTef(int classificacao, bool parcelado, bool empresaPagaJuros, bool clientePagaJuros, int vezes);

// The largest instalment count a request carries: its instalment field is one byte.
inline constexpr int kMaxParcelasTef = 255;
// "3x de R$ 33,33" for a count above 0, else the whole amount "R$ 100,00".
QString TextoPreviaParcelas(const QString& texto, double valor);
// "R$ 100,00 em 3x de R$ 33,33".
QString TextoCabecalhoParcelado(double valor, int vezes);
// The count typed: a whole number from 1 to kMaxParcelasTef; none otherwise.
std::optional<int> LerQtdeParcelas(const QString& texto);
// The charge's transaction identifier: the origin id, or a random digit 0-5 when there is none.
QString IdentificadorTransacaoTef(const QString& origemIdpk);

// The approved response's values that the movement records.
TRespostaTefCobranca DadosRespostaTef(TKrvTEFResp& r);

// Records the approved charge unless a movement of the same network, NSU and reference exists (then
// CobrancaPagaIdpk and TipoCobranca name that one). Raises what the writer raises.
void RegistrarCobrancaTefUmaVez(sale::ContextoVenda& ctx, TCamposCobranca& campos, const TRespostaTefCobranca& r);

// One journalled charge.
struct TEntradaDiarioTef {
  std::string Id;                 // the journal file's name, without folder
  TCamposCobranca Campos;
  std::string Identificador;      // the transaction identifier sent with the request
  std::string Nsu, Rede, Referencia;  // filled once approved
};

class TDiarioCobrancaTef {
 public:
  // Empty folder: the data folder's "tef/cobrancas".
  explicit TDiarioCobrancaTef(std::string pasta = {});
  const std::string& Pasta() const { return pasta_; }
  // Journals a charge about to be requested; answers its id.
  std::string Abrir(const TCamposCobranca& campos, const std::string& identificador);
  // The approved transaction's identification, added to the entry.
  void Aprovada(const std::string& id, const std::string& nsu, const std::string& rede, const std::string& referencia);
  // The charge is settled (recorded, reversed or refused): the entry goes.
  void Encerrar(const std::string& id);
  std::vector<TEntradaDiarioTef> Listar() const;
  // The entry of an approved transaction, by network and NSU, or of the identifier when none carries an NSU.
  std::optional<TEntradaDiarioTef> Achar(const std::string& rede, const std::string& nsu,
                                         const std::string& identificador) const;

 private:
  void Gravar(const std::string& id, const std::string& texto) const;
  std::string pasta_;
};

}  // namespace kv::payment
