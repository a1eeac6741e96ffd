// Building blocks of the customer and seller screens: the header with its title and back button, a
// labelled field, the card list (a table of 50-pixel rows), the route back and the toasts, so the
// screens share one look and one way of answering their caller.
#pragma once

#include <QString>
#include <QStyledItemDelegate>
#include <functional>

#include "sale/consulta_cadastro.h"
#include "shell/route_frame.h"

class QBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QWidget;

namespace kv::sale {

// Title on the left, the given buttons on the right.
QLabel* CabecalhoTela(QBoxLayout* destino, QWidget* pai, const QString& titulo, std::initializer_list<QPushButton*> botoes);
// A caption over its field; `obrigatorio` adds the red "*".
QWidget* CampoRotulado(QWidget* pai, const QString& rotulo, QWidget* campo, bool obrigatorio = false);
QLineEdit* CampoTexto(QWidget* pai, const char* nome, int maximo = 0);
// A list of cards: 50-pixel rows, whole-row selection, no editing, headers as given. The style sheet
// gives it the cards' colours (header, highlighted row, row under the mouse, column lines).
QTableWidget* ListaCartoes(QWidget* pai, const QStringList& colunas, int colunaFlexivel);

// The delegate of a list of cards: the whole row under the mouse is drawn hovered, not only its cell.
// A list's own delegate for a column derives from it.
class TDelegadoListaCartoes : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // The row under the mouse of `lista` (-1 for none).
  static int LinhaSobMouse(const QAbstractItemView* lista);

 protected:
  void initStyleOption(QStyleOptionViewItem* opcao, const QModelIndex& indice) const override;
};
// The red round clear button `rcApagar` of a search field: shown only while the field has text; a tap
// empties the field, gives it the focus and runs `aoApagar` (the screen restarts its search timer).
QPushButton* BotaoApagarBusca(QWidget* pai, QLineEdit* campo, std::function<void()> aoApagar);
// The caption with its shortcut, as every button of these screens shows it: "Cancelar (Esc)".
QString ComAtalho(const QString& texto, const std::string& atalho);

void VoltarRota(const std::string& rota, const kv::shell::Json& params);
void AbrirRotaTela(const std::string& rota, const kv::shell::Json& params);
void ExibirAguardandoTela(const QString& texto);
void FecharAguardandoTela();

// The fields a postal-code lookup fills.
struct TCamposEndereco {
  QLineEdit *Cep, *Logradouro, *Complemento, *Bairro, *Cidade, *Uf;
  QString* CidadeIdpk;
};
// What differs between the screens that run the lookups.
struct TOpcoesConsultaTela {
  bool AvisarSemResposta = false;   // a CEP request without answer shows the "try again later" toast
  bool SegundaSemResposta = false;  // a first registry without answer hands over to the second one
  bool PararNoLimite = false;       // a rate-limit answer ends the lookup without `fim`
  bool PararSemEndereco = false;    // a CEP lookup that filled nothing ends without `fim`
};
// The postal-code lookup of a form: refuses a malformed CEP with `mensagemInvalido`, runs the request on
// a worker under the wait overlay, then fills only the values the answer has (the city only when it is
// a local one) and runs `fim`; nothing runs once `dono` is gone. False when nothing was started.
bool ConsultarCepTela(QWidget* dono, ContextoVenda& ctx, const TCamposEndereco& campos, const QString& mensagemInvalido,
                      std::function<void()> fim, TOpcoesConsultaTela opcoes = {});
// The company-registry lookup of the CNPJ in `documento`; `preencher` gets a company that was found.
bool ConsultarCnpjTela(QWidget* dono, ContextoVenda& ctx, QLineEdit* documento,
                       std::function<void(const TEmpresaConsultada&)> preencher, std::function<void()> fim,
                       TOpcoesConsultaTela opcoes = {});

}  // namespace kv::sale
