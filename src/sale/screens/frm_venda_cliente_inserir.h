// The quick customer prompt of the counter ("Solicite o CPF do consumidor") and the customer picker it
// opens when the typed text matches several customers. The prompt writes the consumer into the current
// sale: a registered customer (found by document, code or name) or the data typed in, kept only in
// the sale. "Ignorar" leaves the sale as it was.
//
// Invariants: `OnClose` runs once per opening; a picker closed twice reaches its caller once.
#pragma once

#include <QString>
#include <functional>

#include "sale/cliente_venda.h"
#include "sale/screens/sobreposicao_venda.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTimer;

namespace kv::sale {

class TFrmClienteSelecionar : public TSobreposicaoVenda {
  Q_OBJECT
 public:
  TFrmClienteSelecionar(QWidget* anchor, ContextoVenda& ctx, core::TTipoPermissao permissao);

  void SelecionarCliente(const QString& filtro);
  void Escolher(int linha);
  void Cancelar();

  std::function<void()> OnClose;
  QString FClienteIdpk, FClienteNome, FClienteDocumento;
  QLineEdit* edtBuscar;
  QTableWidget* lbClientes;
  QLabel* rcNenhumRegistro;
  QLabel* rcApagar;
  QPushButton* btnBuscar;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void Listar(bool doInicio);
  void Fechar();
  ContextoVenda& ctx_;
  core::TTipoPermissao permissao_;
  QTimer* tmBuscar;
  TPaginacaoClientes paginacao_;
  bool fechado_ = false;
};

class TFrmVendaClienteInserir : public TSobreposicaoVenda {
  Q_OBJECT
 public:
  TFrmVendaClienteInserir(QWidget* anchor, ContextoVenda& ctx, TVenda& venda, core::TTipoPermissao permissao);

  void InformarClienteVenda();
  void BuscarCliente(const QString& texto);
  void CarregarCliente(const QString& clienteIdpk);
  void Confirmar();
  void Ignorar();

  std::function<void()> OnClose;
  bool ClienteInformado = false;
  QString ClienteInformadoIdpk;

  QLabel *rcTagSemCadastro, *rcTagCadastrado;
  QLineEdit *edtDocumento, *edtNome, *edtLogradouro, *edtNumero, *edtBairro, *edtCep, *edtUf, *edtCidade,
      *edtComplemento, *edtEmail, *edtFone;
  QPushButton *btnConfirmar, *btnIgnorar, *btnEndereco, *btnContato, *btnBuscarCnpj, *btnBuscarCep;
  QWidget *secEndereco, *secContato;  // header and fields of each section
  QWidget *lyEndereco, *lyContato;
  TFrmClienteSelecionar* Seletor() const { return seletor_; }

 private:
  void Preencher(const TClienteEncontrado& c);
  void Marcar(bool cadastrado);
  // Opens or folds the address (false) or contact (true) section.
  void AbrirSecao(bool contato, bool aberta);
  void AlternarSecao(bool contato);
  void LimparCampos();
  void Fechar();
  ContextoVenda& ctx_;
  TVenda& venda_;
  core::TTipoPermissao permissao_;
  QString CidadeIdpk_, TabelaPrecoIdpk_;
  TFrmClienteSelecionar* seletor_ = nullptr;
  bool fechado_ = false;
};

}  // namespace kv::sale
