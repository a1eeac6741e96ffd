/*
 * Builds a hidden overlay with a centred card whose layout the caller extends with its own
 * buttons. MontarPainelOpcoes creates the widgets and hangs an event filter on the dimmed layer,
 * so the side menu follows the layer's own show and hide events, whoever causes them.
 * FecharAoTocarFora gives another overlay just the outside-tap behaviour, without the menu
 * handling. Each filter is a child of the layer it watches, so Qt deletes the two together.
 */
#include "backoffice/screens/painel_opcoes.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "cash/screens/widgets_caixa.h"
#include "shell/screens/util_telas.h"
#include "shell/screens/frm_background.h"

namespace kv::backoffice {

namespace {

// Hides the main window's side menu while the panel shows and gives it back when the panel goes; a
// tap on the dimmed layer outside the card closes the panel.
class TComportamentoPainel final : public QObject {
 public:
  TComportamentoPainel(QFrame* fundo, QFrame* cartao, std::function<void()> tocarFora)
      : QObject(fundo), fundo_(fundo), cartao_(cartao), tocarFora_(std::move(tocarFora)) {}

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o != fundo_) return false;
    switch (e->type()) {
      case QEvent::Show:
        // A menu that is already hidden leaves the flag unset, so closing the panel does not bring
        // up a menu it never hid.
        if (auto* j = kv::shell::TFrmBackGround::Instance(); j && j->MenuVisivelAgora()) {
          j->MenuVisivel(false);
          menuOculto_ = true;
        }
        break;
      case QEvent::Hide:
        if (menuOculto_) {
          // Cleared before the menu returns, so another Hide with no Show between them leaves the
          // menu alone.
          menuOculto_ = false;
          if (auto* j = kv::shell::TFrmBackGround::Instance()) j->MenuVisivel(true);
        }
        break;
      case QEvent::MouseButtonRelease: {
        auto* m = static_cast<QMouseEvent*>(e);
        // The card's geometry is relative to its parent, the layer, and so is the event position.
        // The test is needed because a release the card leaves unhandled travels up to the layer.
        if (!cartao_->geometry().contains(m->position().toPoint())) {
          if (kv::shell::ComponentClick(fundo_, 100)) {
            if (tocarFora_)
              tocarFora_();
            else
              fundo_->hide();
          }
          // Consumed even when ComponentClick refuses the tap, so a repeated tap does not go
          // further.
          return true;
        }
        break;
      }
      default:
        break;
    }
    return false;
  }

 private:
  QFrame* fundo_;
  QFrame* cartao_;
  std::function<void()> tocarFora_;
  bool menuOculto_ = false;
};

class TFecharAoTocarFora final : public QObject {
 public:
  TFecharAoTocarFora(QFrame* fundo, QWidget* cartao) : QObject(fundo), fundo_(fundo), cartao_(cartao) {}

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o != fundo_ || e->type() != QEvent::MouseButtonRelease) return false;
    // Expects `cartao` to be a direct child of `fundo`, since geometry() is in the parent's
    // coordinates.
    if (cartao_->geometry().contains(static_cast<QMouseEvent*>(e)->position().toPoint())) return false;
    fundo_->hide();
    return true;
  }

 private:
  QFrame* fundo_;
  QWidget* cartao_;
};

}  // namespace

void FecharAoTocarFora(QFrame* fundo, QWidget* cartao) { fundo->installEventFilter(new TFecharAoTocarFora(fundo, cartao)); }

TPainelOpcoes MontarPainelOpcoes(QWidget* dono, std::function<void()> tocarFora, std::function<void()> fechar) {
  TPainelOpcoes p;
  p.Fundo = new QFrame(dono);
  p.Fundo->setObjectName(QStringLiteral("rcOpcoes"));
  p.Fundo->setStyleSheet(QStringLiteral("#rcOpcoes { background: rgba(0,0,0,160); } #painelOpcoes { background: white; "
                                        "border-radius: 10px; } #cabOpcoes { background: #57D78F; border-top-left-radius: "
                                        "10px; border-top-right-radius: 10px; }"));
  auto* fundo = new QVBoxLayout(p.Fundo);
  p.Cartao = new QFrame(p.Fundo);
  p.Cartao->setObjectName(QStringLiteral("painelOpcoes"));
  p.Cartao->setFixedWidth(360);
  p.Acoes = new QVBoxLayout(p.Cartao);
  p.Acoes->setContentsMargins(0, 0, 0, 12);
  auto* cab = new QFrame(p.Cartao);
  cab->setObjectName(QStringLiteral("cabOpcoes"));
  auto* hc = new QHBoxLayout(cab);
  p.Titulo = new QLabel(cab);
  p.Titulo->setStyleSheet(QStringLiteral("color: white; font-weight: 600;"));
  hc->addWidget(p.Titulo, 1);
  p.Fechar = cash::BotaoIcone(QStringLiteral("bo-fechar"), Qt::white, QStringLiteral("Fechar"), 36, cab);
  p.Fechar->setObjectName(QStringLiteral("svgFechaOpcoes"));
  hc->addWidget(p.Fechar);
  p.Acoes->addWidget(cab);
  fundo->addWidget(p.Cartao, 0, Qt::AlignCenter);
  // An explicit hide keeps the panel from appearing along with its owner when that is shown.
  p.Fundo->hide();
  p.Fundo->installEventFilter(new TComportamentoPainel(p.Fundo, p.Cartao, std::move(tocarFora)));
  // The layer is the connection's context object, so the connection ends with it. The pointers are
  // copied because `p` is a local.
  QObject::connect(p.Fechar, &QPushButton::clicked, p.Fundo, [icone = p.Fechar, fundo = p.Fundo, fechar = std::move(fechar)] {
    if (!kv::shell::ComponentClick(icone, 100)) return;
    if (fechar)
      fechar();
    else
      fundo->hide();
  });
  return p;
}

}  // namespace kv::backoffice
