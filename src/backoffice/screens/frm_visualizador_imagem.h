// The image viewer ("ROUTE/VISUALIZADORIMAGEM", "VISUALIZADOR"), opened with {"tipo": "produto",
// "produto_idpk"}: the product's photos one at a time, the main one first, with previous and next
// arrows and the photo's name.
//
// Invariants: the picture shows the selected photo or a placeholder, never another product's photo;
// a download that finishes after the operator moved on fills nothing.
#pragma once

#include <functional>

#include "backoffice/lista_fotos.h"
#include "shell/screens/frm_pai.h"

class QLabel;
class QPushButton;

namespace kv::backoffice {

struct TAmbienteVisualizador {
  sale::ContextoVenda* Contexto = nullptr;
  QString AtalhoVoltar;
  // Fills the picture of `url` through `carregar(arquivo)` (the program's picture cache), its file kept
  // in `pasta`, now or later.
  std::function<void(const QString& url, const QString& pasta, std::function<bool(const QString& arquivo)> carregar)>
      CarregarFoto;
  // The folder the viewer's photos are cached in: the list's pathFiles.
  QString PastaFotos;
};

class TFrmVisualizadorImagem : public kv::shell::TFrmPai {
  Q_OBJECT
 public:
  TFrmVisualizadorImagem(TAmbienteVisualizador amb, QWidget* parent = nullptr);
  void SetParams(const kv::shell::Json& params) override;
  void FrameEnter() override;
  void FrameExit() override;
  void imgFatAntClick();
  void imgFatProxClick();
  // The photos of the product of the route's parameters, into the list.
  void CarregarFotos();

  const TPictureList& Lista() const { return list; }
  QString NomeImagem() const;
  bool ComFoto() const { return FComFoto; }
  QPushButton* Anterior() const { return imgFatAnt; }
  QPushButton* Proxima() const { return imgFatProx; }
  QWidget* Barra() const { return rcSelecionaImagem; }

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void Mostrar();
  void Placeholder();
  // Each arrow enabled or not, at opacity 1 or 0.3.
  void HabilitarSetas(bool anterior, bool proxima);
  TAmbienteVisualizador amb_;
  kv::shell::Json obj;
  TPictureList list;
  bool FPrimeiraEntrada = true;
  bool FComFoto = false;
  QPixmap FPixmap;
  QLabel* image;
  QLabel* txImgNome;
  QPushButton *imgFatAnt, *imgFatProx, *btnVoltar;
  QWidget* rcSelecionaImagem;
};

}  // namespace kv::backoffice
