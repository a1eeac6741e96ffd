/*
 * Builds the widgets of form and list screens and runs their postal-code and company lookups. In a
 * card list, an event filter on the viewport stores the hovered row in a property of the table,
 * and the delegate reads it back when painting, so the cells of that row look hovered together. A
 * lookup checks the typed number, raises the wait overlay, queries on a worker into a shared
 * result, then returns to the main thread to close the overlay and fill the form.
 */
#include "sale/screens/telas_cadastro.h"

#include <QHBoxLayout>
#include <QHoverEvent>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/formatacao.h"
#include "core/resource_thread.h"
#include "shell/route_control.h"
#include "shell/screens/frm_background.h"
#include "shell/screens/icons.h"

namespace kv::sale {

QLabel* CabecalhoTela(QBoxLayout* destino, QWidget* pai, const QString& titulo, std::initializer_list<QPushButton*> botoes) {
  auto* h = new QHBoxLayout;
  auto* t = new QLabel(titulo, pai);
  t->setObjectName(QStringLiteral("tituloTela"));
  h->addWidget(t, 1);
  for (QPushButton* b : botoes) h->addWidget(b);
  destino->addLayout(h);
  return t;
}

QWidget* CampoRotulado(QWidget* pai, const QString& rotulo, QWidget* campo, bool obrigatorio) {
  auto* w = new QWidget(pai);
  auto* v = new QVBoxLayout(w);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(2);
  auto* l = new QLabel(obrigatorio ? rotulo + QStringLiteral(" <span style='color:#DC2626'>*</span>") : rotulo, w);
  l->setObjectName(QStringLiteral("textoSecundario"));
  v->addWidget(l);
  // The field moves into the wrapper whatever parent it was created with, so hiding or deleting
  // the returned widget takes caption and field together.
  campo->setParent(w);
  v->addWidget(campo);
  return w;
}

QLineEdit* CampoTexto(QWidget* pai, const char* nome, int maximo) {
  auto* e = new QLineEdit(pai);
  e->setObjectName(QString::fromLatin1(nome));
  e->setProperty("campoCadastro", true);
  e->setMinimumHeight(44);
  // Zero leaves QLineEdit's own default limit in place.
  if (maximo > 0) e->setMaxLength(maximo);
  return e;
}

namespace {

const char* kLinhaSobMouse = "linhaSobMouse";

// Keeps the list's row under the mouse in a property its delegate reads.
class TRastreioLinha : public QObject {
 public:
  // Owned by the table, so the filter cannot outlive the `lista_` it points to.
  explicit TRastreioLinha(QTableWidget* lista) : QObject(lista), lista_(lista) {}
  bool eventFilter(QObject*, QEvent* e) override {
    switch (e->type()) {
      case QEvent::HoverEnter:
      case QEvent::HoverMove:
        // The filter sits on the viewport, so the event's y is already in the coordinates rowAt
        // expects. Below the last row rowAt gives -1, which clears the highlight.
        Definir(lista_->rowAt(static_cast<QHoverEvent*>(e)->position().toPoint().y()));
        break;
      case QEvent::HoverLeave:
      case QEvent::Leave:
        Definir(-1);
        break;
      default:
        break;
    }
    // The events are just observed; the viewport still handles them itself.
    return false;
  }

 private:
  void Definir(int linha) {
    // Mouse moves within one row stop here, so the list is repainted when the row changes and not
    // on each move.
    if (lista_->property(kLinhaSobMouse).toInt() == linha) return;
    lista_->setProperty(kLinhaSobMouse, linha);
    lista_->viewport()->update();
  }
  QTableWidget* lista_;
};

}  // namespace

int TDelegadoListaCartoes::LinhaSobMouse(const QAbstractItemView* lista) {
  const QVariant v = lista ? lista->property(kLinhaSobMouse) : QVariant();
  // A missing property must not go through toInt, which would give 0 and mark the first row as
  // hovered.
  return v.isValid() ? v.toInt() : -1;
}

void TDelegadoListaCartoes::initStyleOption(QStyleOptionViewItem* opcao, const QModelIndex& indice) const {
  QStyledItemDelegate::initStyleOption(opcao, indice);
  // The row is found through the delegate's parent, so a derived delegate must be created with its
  // list as parent; with another parent the style's own hover state is kept.
  const auto* lista = qobject_cast<const QAbstractItemView*>(parent());
  if (!lista) return;
  // The flag is cleared as well as set: the base class may have marked the single cell under the
  // mouse, and the stored row has the last word.
  if (indice.row() == LinhaSobMouse(lista))
    opcao->state |= QStyle::State_MouseOver;
  else
    opcao->state &= ~QStyle::State_MouseOver;
}

QTableWidget* ListaCartoes(QWidget* pai, const QStringList& colunas, int colunaFlexivel) {
  auto* t = new QTableWidget(0, colunas.size(), pai);
  t->setObjectName(QStringLiteral("listaCartoes"));
  t->horizontalHeader()->setObjectName(QStringLiteral("cabecalhoCartoes"));
  t->horizontalHeader()->setStyleSheet(
      QStringLiteral("QHeaderView::section{background:#F0F2F4;color:#374151;font-weight:bold;border:none;"
                     "border-right:1px solid #E5E7EB;padding:8px 6px;}"));
  // Set before the filter starts. An unset property reads as 0 in the filter's comparison, and
  // entering row 0 first would then look like no change.
  t->setProperty(kLinhaSobMouse, -1);
  t->setItemDelegate(new TDelegadoListaCartoes(t));
  // Without this attribute the viewport gets no hover events and the filter would have nothing to
  // follow.
  t->viewport()->setAttribute(Qt::WA_Hover);
  t->viewport()->installEventFilter(new TRastreioLinha(t));
  t->setHorizontalHeaderLabels(colunas);
  t->verticalHeader()->setVisible(false);
  t->verticalHeader()->setDefaultSectionSize(50);
  t->setSelectionBehavior(QAbstractItemView::SelectRows);
  t->setSelectionMode(QAbstractItemView::SingleSelection);
  t->setEditTriggers(QAbstractItemView::NoEditTriggers);
  t->setShowGrid(false);
  t->setWordWrap(true);
  t->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  t->horizontalHeader()->setHighlightSections(false);
  for (int i = 0; i < colunas.size(); ++i)
    t->horizontalHeader()->setSectionResizeMode(i, i == colunaFlexivel ? QHeaderView::Stretch : QHeaderView::ResizeToContents);
  return t;
}

QPushButton* BotaoApagarBusca(QWidget* pai, QLineEdit* campo, std::function<void()> aoApagar) {
  auto* b = new QPushButton(pai);
  b->setObjectName(QStringLiteral("rcApagar"));
  b->setIcon(kv::shell::Icone(QStringLiteral("fechar"), Qt::white));
  b->setFixedSize(32, 32);
  b->setFocusPolicy(Qt::NoFocus);
  b->setCursor(Qt::PointingHandCursor);
  b->setToolTip(QStringLiteral("Limpar"));
  b->setStyleSheet(QStringLiteral("QPushButton#rcApagar{background:#FF4D4F;border:none;border-radius:16px;min-height:0;padding:0;}"));
  // textChanged reports later edits alone, so a field that already has text needs its button shown
  // here.
  b->setVisible(!campo->text().isEmpty());
  QObject::connect(campo, &QLineEdit::textChanged, b, [b](const QString& t) { b->setVisible(!t.isEmpty()); });
  QObject::connect(b, &QPushButton::clicked, campo, [campo, aoApagar = std::move(aoApagar)] {
    // Clearing emits textChanged, which hides this button, so `aoApagar` already finds the field
    // empty.
    campo->clear();
    campo->setFocus();
    if (aoApagar) aoApagar();
  });
  return b;
}

QString ComAtalho(const QString& texto, const std::string& atalho) {
  return texto + QString::fromStdString(core::FormatarEntreParenteses(atalho));
}

void VoltarRota(const std::string& rota, const kv::shell::Json& params) {
  auto* j = kv::shell::TFrmBackGround::Instance();
  if (!j || !j->Route()) return;
  // Null parameters become a null pointer, so Back can tell "nothing to hand over" from an object;
  // AbrirRotaTela wraps whatever it is given.
  j->Route()->Back(rota, params.is_null() ? nullptr : kv::shell::TRouteParams::New(params));
}

void AbrirRotaTela(const std::string& rota, const kv::shell::Json& params) {
  auto* j = kv::shell::TFrmBackGround::Instance();
  if (!j || !j->Route()) return;
  j->Route()->Open(rota, kv::shell::TRouteParams::New(params));
}

void ExibirAguardandoTela(const QString& texto) {
  if (auto* j = kv::shell::TFrmBackGround::Instance()) j->ExibirAguardando(texto);
}

void FecharAguardandoTela() {
  if (auto* j = kv::shell::TFrmBackGround::Instance()) j->FecharAguardando();
}

bool ConsultarCepTela(QWidget* dono, ContextoVenda& ctx, const TCamposEndereco& campos, const QString& mensagemInvalido,
                      std::function<void()> fim, TOpcoesConsultaTela opcoes) {
  const std::string cep = campos.Cep->text().toStdString();
  // Checked before the overlay goes up: on refusal there is nothing to close, and `fim` does not
  // run.
  if (TConsultaCadastro::DigitosCep(cep).empty()) {
    ctx.Aviso(mensagemInvalido, "aviso", 3);
    campos.Cep->setFocus();
    return false;
  }
  ExibirAguardandoTela(QStringLiteral("Consultando CEP ") +
                       QString::fromStdString(core::FormatarCep(core::ExtrairNumeros(cep))) + QStringLiteral("..."));
  struct TResultado {
    TSituacaoConsulta Situacao = TSituacaoConsulta::SemResposta;
    TEnderecoConsultado Endereco;
  };
  // Shared by both callbacks: the worker writes it, and the main thread reads it after the worker
  // is done.
  auto r = std::make_shared<TResultado>();
  // Watches `dono` alone. The edits and CidadeIdpk in `campos` must live as long as it does, and
  // the context, kept as a plain pointer, must outlive the lookup.
  QPointer<QWidget> vivo(dono);
  ContextoVenda* c = &ctx;
  // The request and the city query run on the worker; the edits are filled on the main thread.
  core::TMyThread::Anonymous([r, cep, c] { r->Situacao = TConsultaCadastro::BuscarCep(cep, *c, r->Endereco); },
                             [vivo, c, campos, r, fim, opcoes] {
                               // Comes before the check on `dono`, or a screen closed during the
                               // request would leave the wait overlay up.
                               FecharAguardandoTela();
                               if (!vivo) return;
                               const TEnderecoConsultado& end = r->Endereco;
                               if (r->Situacao != TSituacaoConsulta::Preenchida) {
                                 const std::string m = TConsultaCadastro::MensagemCep(r->Situacao, opcoes.AvisarSemResposta);
                                 if (!m.empty()) c->Aviso(QString::fromStdString(m), "aviso", 5);
                                 // Without this option a failed lookup still goes on to `fim`,
                                 // after its message if there is one.
                                 if (opcoes.PararSemEndereco) return;
                               } else {
                                 auto por = [](QLineEdit* e, const std::string& v) {
                                   // An empty value in the answer keeps what the operator had
                                   // typed.
                                   if (!v.empty()) e->setText(QString::fromStdString(v));
                                 };
                                 por(campos.Logradouro, end.Logradouro);
                                 por(campos.Complemento, end.Complemento);
                                 por(campos.Bairro, end.Bairro);
                                 // A digits-only CEP field (8 long) takes the digits only, whole.
                                 por(campos.Cep, campos.Cep->maxLength() <= 8 ? core::ExtrairNumeros(end.Cep) : end.Cep);
                                 // Id, name and state change together, so the stored id keeps
                                 // matching the city shown; without a local city the three stay as
                                 // they were.
                                 if (end.Cidade) {
                                   *campos.CidadeIdpk = QString::fromStdString(end.Cidade->Idpk);
                                   campos.Cidade->setText(QString::fromStdString(end.Cidade->Cidade));
                                   campos.Uf->setText(QString::fromStdString(end.Cidade->Uf));
                                 }
                               }
                               if (fim) fim();
                             });
  return true;
}

bool ConsultarCnpjTela(QWidget* dono, ContextoVenda& ctx, QLineEdit* documento,
                       std::function<void(const TEmpresaConsultada&)> preencher, std::function<void()> fim,
                       TOpcoesConsultaTela opcoes) {
  // An empty result means the document is not an acceptable CNPJ; otherwise this value, not the
  // raw text, is shown and queried.
  const std::string cnpj = TConsultaCadastro::DocumentoCnpj(documento->text().toStdString());
  if (cnpj.empty()) {
    ctx.Aviso(QStringLiteral("Desculpe, o CNPJ informado não é valido."), "aviso", 3);
    documento->setFocus();
    return false;
  }
  ExibirAguardandoTela(QStringLiteral("Consultando CNPJ ") + QString::fromStdString(core::FormatarCpfCnpj(cnpj)) +
                       QStringLiteral("..."));
  struct TResultado {
    TSituacaoConsulta Situacao = TSituacaoConsulta::SemResposta;
    TEmpresaConsultada Empresa;
  };
  auto r = std::make_shared<TResultado>();
  QPointer<QWidget> vivo(dono);
  ContextoVenda* c = &ctx;
  core::TMyThread::Anonymous(
      [r, cnpj, c, segunda = opcoes.SegundaSemResposta] {
        r->Situacao = TConsultaCadastro::BuscarCnpj(cnpj, *c, r->Empresa, segunda);
      },
      [vivo, c, r, preencher, fim, parar = opcoes.PararNoLimite] {
        FecharAguardandoTela();
        if (!vivo) return;
        if (r->Situacao == TSituacaoConsulta::Preenchida) {
          if (preencher) preencher(r->Empresa);
        } else {
          const std::string m = TConsultaCadastro::MensagemCnpj(r->Situacao);
          if (!m.empty()) c->Aviso(QString::fromStdString(m), "aviso", r->Situacao == TSituacaoConsulta::LimiteExcedido ? 6 : 5);
          // Just the rate limit can end the lookup here; after other failures `fim` still runs, so
          // it must not assume that `preencher` was called.
          if (parar && r->Situacao == TSituacaoConsulta::LimiteExcedido) return;
        }
        if (fim) fim();
      });
  return true;
}

}  // namespace kv::sale
