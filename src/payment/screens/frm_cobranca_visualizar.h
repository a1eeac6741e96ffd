// The read-only view of one recorded electronic charge (a card or PIX movement): description, kind,
// amount, a coloured status tag, the payment date, transaction id, NSU or end-to-end id, network and
// brand. "Voltar" closes it.
//
// Invariants: a movement that is not in the local tables shows an empty view with a toast; the
// view never writes.
#pragma once

#include <QString>
#include <functional>

#include "payment/cobranca_visualizar.h"
#include "sale/screens/sobreposicao_venda.h"

class QLabel;
class QPushButton;
class QFrame;

namespace kv::payment {

class TFrmCobrancaVisualizar : public kv::sale::TSobreposicaoVenda {
  Q_OBJECT
 public:
  TFrmCobrancaVisualizar(sale::ContextoVenda& ctx, QWidget* anchor);

  void ExibirInformacoesCobranca(const QString& ATipoCobranca, const QString& ACobrancaIdpk);
  std::function<void(TFrmCobrancaVisualizar*)> OnClose;
  QString CobrancaIdpk() const { return FCobrancaIdpk; }
  QString TipoCobranca() const { return FTipoCobranca; }

  QLabel *txtDescricao, *txtTipo, *txtValor, *txtStatus, *txtDataPagamento, *txtIdTransacao, *txtTituloNsuEndToEnd,
      *txtNsuEndToEndId, *txtRede, *txtBandeira;
  QFrame* rcTagStatus;
  QPushButton* btnVoltar;
  QString CorTag() const { return FCorTag; }

 private:
  void LimparCampos();
  void CarregarCobranca();
  void PintarTag(const QString& cor);
  void EscreverStatus(const QString& status);

  sale::ContextoVenda& ctx_;
  QString FCobrancaIdpk, FTipoCobranca, FCorTag;
};

}  // namespace kv::payment
