// The manual and first synchronisation screen: the operator picks, per family of data, how far back
// to fetch and starts the full receive; progress shows on the wait overlay. Opened with
// {"acao": "primeira_sinc"} it welcomes the user, offers no way back and offers the log-off;
// otherwise it shows the last synchronisation and goes back to the sale screen.
//
// Invariants: the receive runs on a worker; whatever it ends with, the company load follows on the
// main thread. While shown, the side menu and the top bar are off.
#pragma once

#include <QDateTime>

#include <array>

#include "shell/screens/frm_pai.h"
#include "sync/periodos_sincronizacao.h"

class QComboBox;
class QLabel;
class QPushButton;
class QWidget;

namespace kv::sync {

class TFrmSincronizacaoGeral : public kv::shell::TFrmPai {
  Q_OBJECT
 public:
  explicit TFrmSincronizacaoGeral(QWidget* parent = nullptr);

  void SetParams(const kv::shell::Json& params) override;
  void FrameEnter() override;
  void FrameExit() override;
  bool HasKeyUp() const override { return true; }
  void FrameKeyUp(int& key, int modifiers) override;

  void btnVoltarClick();
  void btnReceberTap();
  void btnReceberClick() { btnReceberTap(); }
  void btnFazerLogoffTap();
  void btnFazerLogoffClick() { btnFazerLogoffTap(); }
  // The receive button's caption: "Iniciar sincronização" or "Sincronizar agora".
  QString txtSincronizar() const;

  // The four start dates the lists give now: cadastros, vendas, financeiro, contas a receber.
  std::array<QDateTime, 4> DatasEscolhidas(const QDateTime& agora) const;
  bool PrimeiraSincronizacao() const { return FAcao == "primeira_sinc"; }

  QComboBox* cbbCadastro;
  QComboBox* cbbFinanceiro;
  QComboBox* cbbVenda;
  QComboBox* cbbContasReceber;
  QWidget* lyCabecalho;
  QWidget* lyCabecalhoInicial;
  QLabel* lblSinc;
  QLabel* txtTituloPrimSinc;
  QPushButton* btnVoltar;
  QPushButton* btnReceber;
  QPushButton* btnFazerLogoff;

 private:
  void SetTxtSincronizar(const QString& caption);
  std::string FAcao;
};

}  // namespace kv::sync
