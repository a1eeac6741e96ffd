/*
 * Each visit starts with a fresh photo list: FrameEnter builds it, CarregarFotos fills it from the
 * route's stored parameters, and Mostrar draws the selected photo. The arrows move the selection
 * in the list and go back through Mostrar, so name, arrows and picture are refreshed together. The
 * loader may deliver a file at once or much later, so its answer is checked against the current
 * selection before it reaches the label. FPixmap keeps the unscaled photo and FComFoto tells it
 * from the placeholder; FrameExit empties both the list and the picture.
 */
#include "backoffice/screens/frm_visualizador_imagem.h"

#include <QAction>
#include <QGraphicsOpacityEffect>
#include <QIcon>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "cash/screens/widgets_caixa.h"
#include "sale/screens/telas_cadastro.h"
#include "shell/screens/icons.h"
#include "shell/screens/util_telas.h"

namespace kv::backoffice {

TFrmVisualizadorImagem::TFrmVisualizadorImagem(TAmbienteVisualizador amb, QWidget* parent)
    : TFrmPai(parent), amb_(std::move(amb)) {
  setObjectName(QStringLiteral("FrmVisualizadorImagem"));
  setStyleSheet(cash::EstiloCaixa());
  auto* raiz = Conteudo();
  auto* cab = new QHBoxLayout;
  cab->addWidget(cash::Rotulo(QStringLiteral("VISUALIZADOR"), "tituloCaixa", Cartao()), 1);
  btnVoltar = cash::Botao(QStringLiteral("Voltar"), "btnBrancoCaixa", Cartao());
  btnVoltar->setMinimumHeight(44);
  cab->addWidget(btnVoltar);
  raiz->addLayout(cab);
  image = new QLabel(Cartao());
  image->setAlignment(Qt::AlignCenter);
  image->setMinimumSize(200, 150);
  // Ignored keeps the label's size independent of its pixmap. Otherwise a scaled photo would set
  // the label's size hint and stop the window from shrinking again.
  image->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  raiz->addWidget(image, 1);
  rcSelecionaImagem = new QWidget(Cartao());
  auto* hb = new QHBoxLayout(rcSelecionaImagem);
  imgFatAnt = cash::BotaoIcone(QStringLiteral("bo-anterior"), QColor(0x00, 0xAC, 0xFA), QStringLiteral("Foto anterior"), 48, rcSelecionaImagem);
  imgFatProx = cash::BotaoIcone(QStringLiteral("bo-proxima"), QColor(0x00, 0xAC, 0xFA), QStringLiteral("Próxima foto"), 48, rcSelecionaImagem);
  txImgNome = new QLabel(rcSelecionaImagem);
  txImgNome->setAlignment(Qt::AlignCenter);
  txImgNome->setStyleSheet(QStringLiteral("font-weight:bold;"));
  hb->addStretch(1);
  hb->addWidget(imgFatAnt);
  hb->addWidget(txImgNome, 2);
  hb->addWidget(imgFatProx);
  hb->addStretch(1);
  raiz->addWidget(rcSelecionaImagem);
  // The arrows keep their colour and fade to 0.3 while they lead nowhere; a tap is taken once in 100 ms.
  for (QPushButton* seta : {imgFatAnt, imgFatProx}) {
    const QString nome = seta == imgFatAnt ? QStringLiteral("bo-anterior") : QStringLiteral("bo-proxima");
    const QPixmap pm = kv::shell::IconePixmap(nome, 48, QColor(0x00, 0xAC, 0xFA), devicePixelRatioF());
    QIcon icone;
    icone.addPixmap(pm, QIcon::Normal);
    // Given no Disabled pixmap, Qt would derive a greyed one. With the same pixmap in both modes,
    // only the opacity effect shows the state.
    icone.addPixmap(pm, QIcon::Disabled);
    seta->setIcon(icone);
    seta->setGraphicsEffect(new QGraphicsOpacityEffect(seta));
  }
  connect(imgFatAnt, &QPushButton::clicked, this, [this] {
    if (kv::shell::ComponentClick(imgFatAnt, 100)) imgFatAntClick();
  });
  connect(imgFatProx, &QPushButton::clicked, this, [this] {
    if (kv::shell::ComponentClick(imgFatProx, 100)) imgFatProxClick();
  });
  connect(btnVoltar, &QPushButton::clicked, this, [] { sale::VoltarRota("", kv::shell::Json::object()); });
  auto* voltar = new QAction(this);
  voltar->setObjectName(QStringLiteral("ActVoltar"));
  voltar->setShortcut(Qt::Key_Escape);
  voltar->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  // Esc clicks the button, so both ways back run the one handler connected above.
  connect(voltar, &QAction::triggered, btnVoltar, &QPushButton::click);
  addAction(voltar);
  Placeholder();
}

void TFrmVisualizadorImagem::SetParams(const kv::shell::Json& params) {
  // Empty parameters keep the previous ones, so a visit without any shows the last product again.
  if (params.is_object() && !params.empty()) obj = params;
}

void TFrmVisualizadorImagem::FrameEnter() {
  // Once only: the label is built from the button's own text, so a second pass would add the
  // shortcut to a text that already has it.
  if (FPrimeiraEntrada) {
    FPrimeiraEntrada = false;
    btnVoltar->setText(sale::ComAtalho(btnVoltar->text(), amb_.AtalhoVoltar.toStdString()));
  }
  // A new list on the picture of `image` for every visit.
  QPointer<TFrmVisualizadorImagem> self(this);
  list = TPictureList(
      [self](const QString& arquivo) {
        if (!self) return true;
        QPixmap p(arquivo);
        if (p.isNull()) return false;
        self->FPixmap = p;
        self->FComFoto = true;
        // Scaled to fit with its proportions kept: a 1200x800 photo in a 600x600 label is drawn
        // 600x400, and a smaller photo is enlarged the same way.
        self->image->setPixmap(p.scaled(self->image->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        return true;
      },
      amb_.CarregarFoto);
  CarregarFotos();
  list.Load(0);
  Mostrar();
}

void TFrmVisualizadorImagem::CarregarFotos() {
  if (!obj.is_object() || obj.value("tipo", "") != "produto") return;
  QString id;
  if (obj.contains("produto_idpk")) {
    // The id is accepted as text or as an integer, so "123" and 123 both give "123". Any other
    // type leaves it empty and ends in the notice below.
    const auto& v = obj["produto_idpk"];
    if (v.is_string()) id = QString::fromStdString(v.get<std::string>());
    if (v.is_number_integer()) id = QString::number(v.get<long long>());
  }
  if (id.trimmed().isEmpty()) {
    amb_.Contexto->Aviso(QStringLiteral("Nenhum produto foi encontrado."), "aviso", 5);
    return;
  }
  list.setPathFiles(amb_.PastaFotos);
  try {
    // Read before the list is cleared: if the query throws, the list stays as it was, which is
    // empty when called from FrameEnter.
    const auto fotos = FotosProduto(*amb_.Contexto, id);
    list.Clear();
    for (const auto& [url, desc] : fotos) list.Add(url, desc);
  } catch (const std::exception& e) {
    amb_.Contexto->Aviso(QStringLiteral("Não foi possível carregar as fotos do produto."), "erro", 5);
    amb_.Contexto->Registrar(e, "CarregarFotos", "frame.visualizador.imagem");
  }
}

void TFrmVisualizadorImagem::FrameExit() {
  list.Clear();
  Placeholder();
  HabilitarSetas(true, true);
}

void TFrmVisualizadorImagem::HabilitarSetas(bool anterior, bool proxima) {
  const auto uma = [](QPushButton* seta, bool ativa) {
    seta->setEnabled(ativa);
    if (auto* e = qobject_cast<QGraphicsOpacityEffect*>(seta->graphicsEffect())) e->setOpacity(ativa ? 1.0 : 0.3);
  };
  uma(imgFatAnt, anterior);
  uma(imgFatProx, proxima);
}

void TFrmVisualizadorImagem::Placeholder() {
  FComFoto = false;
  // Dropping the photo as well keeps a later resize from drawing it over the placeholder.
  FPixmap = QPixmap();
  image->setPixmap(kv::shell::IconePixmap(QStringLiteral("bo-foto"), 96, QColor(0xC0, 0xC0, 0xC0), devicePixelRatioF()));
}

void TFrmVisualizadorImagem::Mostrar() {
  txImgNome->setText(list.PictureText());
  HabilitarSetas(list.TemAnterior(), list.TemProxima());
  rcSelecionaImagem->setVisible(list.count() > 1);
  // The placeholder until the selected photo is there.
  Placeholder();
  const QString url = list.Url();
  const int indice = list.index();
  QPointer<TFrmVisualizadorImagem> self(this);
  // This must follow Placeholder(), since a file delivered during the call would otherwise be
  // covered by it. Index and address are both captured because index 0 of one product is also
  // index 0 of the next.
  list.LoadPicturures(url, [self, indice, url](const QString& arquivo) {
    if (!self || !self->list.Atual(indice, url)) return true;  // moved on: the file stays cached, nothing is shown
    return self->list.Control()(arquivo);
  });
}

void TFrmVisualizadorImagem::resizeEvent(QResizeEvent* e) {
  TFrmPai::resizeEvent(e);
  // Scaled from the full photo, not from what the label shows, so shrinking and enlarging the
  // window does not blur it step by step.
  if (FComFoto && !FPixmap.isNull())
    image->setPixmap(FPixmap.scaled(image->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void TFrmVisualizadorImagem::imgFatAntClick() {
  // At the first photo Prior() answers false and the picture is left alone, without a new load.
  if (list.Prior()) Mostrar();
}

void TFrmVisualizadorImagem::imgFatProxClick() {
  if (list.Next()) Mostrar();
}

QString TFrmVisualizadorImagem::NomeImagem() const { return txImgNome->text(); }

}  // namespace kv::backoffice
