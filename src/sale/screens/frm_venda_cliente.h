// "ROUTE/CLIENTEBUSCA": the customer of the current sale. The operator finds a registered customer
// (code, CPF/CNPJ, name, trade name, city or street), or types one without registration, corrects
// what the sale's documents will print, and confirms; or unlinks the customer. Only the sale's copy of
// the customer is written here; new customers are registered through "ROUTE/CLIENTECADASTRO".
//
// Modes: search (strip shown, footer hidden) and data (the data panel with its "CADASTRADO" or
// "SEM CADASTRO" tag, footer shown). The screen answers the caller that opened it ("venda",
// "venda_pagamento" or "crediario") by going back to its route with the caller's "modo".
#pragma once

#include <QString>

#include "sale/cliente_venda.h"
#include "shell/screens/frm_pai.h"

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class QTimer;

namespace kv::sale {

class TFrmVendaClienteInserirEditar : public kv::shell::TFrmPai {
  Q_OBJECT
 public:
  TFrmVendaClienteInserirEditar(ContextoVenda& ctx, TVenda& venda, QWidget* parent = nullptr);

  void SetParams(const kv::shell::Json& params) override;
  void FrameEnter() override;
  void FrameExit() override;

  // The operator's commands.
  void Pesquisar(bool peloIcone = false);  // Enter in the search box, or the search icon
  void InformarDadosManuais();
  void InformarClienteCadastrado(const QString& clienteIdpk);
  void Confirmar();
  void Desvincular();
  void Cancelar();
  void CadastrarCliente();
  void BuscarCep();
  void BuscarCnpj();

  bool ModoDados() const;
  QString ClienteIdpkNovo() const { return ClienteIdpkNovo_; }
  bool Cadastrado() const { return cadastrado_; }

  QLineEdit *edtCliente, *edtDocumento, *edtNome, *edtResponsavel, *edtCep, *edtCidade, *edtUf, *edtLogradouro,
      *edtNumero, *edtComplemento, *edtBairro, *edtEmail, *edtFone;
  QLabel *txtTituloCliente, *rcTagClienteSemCad, *rcTagClienteCad, *rcAvisoClienteCrediario, *rcAvisoExisteCrediario,
      *rcNenhumRegistro;
  QPushButton* rcApagar;
  QPushButton *btnConfirmar, *btnExcluirCliente, *btnCancelar, *btnCadastrarCliente, *btnBuscarCep, *btnBuscarCNPJ,
      *svgBtnBuscar, *svgBtnInformarDadosManuais;
  QStackedWidget* tcPrincipal;
  QTableWidget* lbClientes;
  QWidget* lyCliente;  // the search strip
  QWidget* lyRodape;   // the footer
  QTimer* tmBuscar;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void ExibirDadosCliente(bool dados);
  void LimparDadosCliente();
  void PreencherCampos(const TClienteEncontrado& c);
  void CarregarClienteDaVenda();
  void ListarClientes();
  void ProximaPagina();
  void EsvaziarLista();
  void Marcar(bool cadastrado);
  void Retornar();
  core::TTipoPermissao Permissao() const;

  ContextoVenda& ctx_;
  TVenda& venda_;
  QString FModo, FAcao, FQuemChamou;
  QString ClienteIdpkNovo_, CidadeIdpk_, TabelaPrecoIdpk_;
  TPaginacaoClientes paginacao_;
  bool cadastrado_ = false;
  bool FRetornoCadastro = false;  // this entry is the registration form's hand-over of a new customer
  bool ocupado_ = false;  // a confirm or lookup is running: no second one
  QAction *actConfirmar, *actExcluir;
};

}  // namespace kv::sale
