// The credit vouchers: the list ("ROUTE/VALECREDITO", newest first, print and edit of a voucher) and
// the entry ("ROUTE/VALECREDITOCADASTRO": a value, an optional customer and a description, or the
// description of an existing voucher). Saving goes through backoffice/vale_credito.h and is followed
// by the upload of pending customers and vouchers when the server answers.
#pragma once

#include <functional>

#include "backoffice/screens/frm_lista_base.h"
#include "backoffice/vale_credito.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace kv::backoffice {

struct TAmbienteVale {
  sale::ContextoVenda* Contexto = nullptr;
  std::function<bool()> SomenteDoUsuario;
  // Sends pending customers and vouchers, on a worker; false when the server is not reachable.
  std::function<bool()> EnviarVales;
  std::function<void(std::function<void(const QString&, const QString&, const QString&)>)> SelecionarCliente;
};

class TFrmValeCredito : public TFrmListaBase {
  Q_OBJECT
 public:
  explicit TFrmValeCredito(TAmbienteVale amb, QWidget* parent = nullptr);
  QStringList CodigosListados() const;

 protected:
  int ListarPagina(int pular, int quantidade) override;
  void AoEntrar() override;

 private:
  TAmbienteVale amb_;
};

class TFrmValeCreditoCadastro : public kv::shell::TFrmPai {
  Q_OBJECT
 public:
  explicit TFrmValeCreditoCadastro(TAmbienteVale amb, QWidget* parent = nullptr);
  void SetParams(const kv::shell::Json& params) override;
  void FrameEnter() override;
  void btnSalvarClick();

  QLineEdit* Valor() const { return edtValorCredito; }
  QLineEdit* Descricao() const { return edtDescricao; }
  QLineEdit* Cliente() const { return edtCliente; }

 private:
  TAmbienteVale amb_;
  QString FAcao, FValeIdpk, FClienteIdpk;
  QLineEdit* edtCliente;
  QPushButton* btnBuscarCliente;
  QLineEdit* edtValorCredito;
  QLineEdit* edtDescricao;
  QLineEdit* edtDataInsercao;
};

}  // namespace kv::backoffice
