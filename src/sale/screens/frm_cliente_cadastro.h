// "ROUTE/CLIENTECADASTRO": registers a new customer ("insercao"/"cadastrar_cliente") or edits one
// ("edicao"/"edicao_cliente" with "cli_idpk"), with the postal-code and company-registry lookups.
// A save goes back to the opener with "cliente_cadastrado" or "cliente_alterado" and the customer's id;
// "Cancelar" goes back with nothing.
#pragma once

#include <QString>
#include <functional>

#include "sale/cliente_cadastro.h"
#include "shell/screens/frm_pai.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QCheckBox;
class QStackedWidget;

namespace kv::sale {

class TFrmClienteCadastro : public kv::shell::TFrmPai {
  Q_OBJECT
 public:
  explicit TFrmClienteCadastro(ContextoVenda& ctx, QWidget* parent = nullptr);

  void SetParams(const kv::shell::Json& params) override;
  void FrameEnter() override;

  void SelecionarAba(int indice);
  void Salvar();
  void Cancelar();
  void BuscarCep();
  void BuscarCnpj();
  TDadosCliente LerFormulario() const;

  // Asks the server whether a document is already registered (true: it is). Installed by the program;
  // without it (or offline) the check is skipped.
  static std::function<bool(const std::string& documento)>& DocumentoExisteNoServidor();

  QLabel* txtTituloCabecalho;
  QRadioButton *rbTipoFisica, *rbTipoJuridica;
  QRadioButton *rbIndContribuinte, *rbIndNaoContribuinte, *rbIndIsento;
  QRadioButton *rbPerfilGeral, *rbPerfilVarejista, *rbPerfilAtacadista;
  QRadioButton *rbRegSimples, *rbRegSimplesExc, *rbRegNormal;
  QCheckBox* swConsumidorFinal;
  QLineEdit *edtApelido, *edtDocumento, *edtResponsavel, *edtRgIe, *edtNome, *edtInfAdic;
  QLineEdit *edtBairro, *edtCep, *edtComplemento, *edtNumero, *edtLogradouro, *edtUf, *edtCidade;
  QLineEdit *edtFone, *edtEmail;
  QPushButton *btnSalvar, *btnCancelar, *btnBuscarCNPJ, *btnBuscarCep;
  QPushButton* abas[4] = {};
  QStackedWidget* tcDadosCliente;
  QWidget* lyRegimeTributario;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void PintarAba(int i, bool destacada);
  void LimparFormulario();
  void TipoPessoa(bool fisica);
  void Preencher(const TDadosCliente& d);
  void Gravar();
  ContextoVenda& ctx_;
  QString FModo, FAcao, ClienteIdpk_, PessoaIdpk_, CidadeIdpk_;
  bool salvando_ = false;
};

}  // namespace kv::sale
