#include "app/sonda_inicio.h"

#include <QLineEdit>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "app/sonda_comum.h"
#include "core/dm.h"
#include "sale/screens/frm_venda_pdv.h"
#include "shell/screens/frm_background.h"

namespace kv::app {

bool LigarSondaInicio(kv::shell::TFrmBackGround& janela) {
  const QString codigo = qEnvironmentVariable("KORVESSA_SONDA_INICIO").trimmed();
  if (codigo.isEmpty()) return false;
  // Looked at every few milliseconds: the probe's own wait adds at most that to the figure.
  auto* relogio = new QTimer(&janela);
  relogio->setInterval(2);
  auto lido = std::make_shared<bool>(false);
  const long long limite = AgoraMonotonico() + 300LL * 1000000000LL;
  QObject::connect(relogio, &QTimer::timeout, &janela, [&janela, relogio, codigo, lido, limite] {
    if (AgoraMonotonico() > limite) {  // never reached the counter: the caller is told so
      relogio->stop();
      std::printf("sonda-inicio -1\n");
      std::fflush(stdout);
      janela.DestruirComponentesEFechar();
      return;
    }
    kv::sale::TFrmVendaPdv* pdv = BalcaoLivre(janela);
    if (!pdv) return;
    if (!*lido) {
      if (!pdv->Cards().empty()) return;  // a sale left open: not a first scan
      *lido = true;
      DigitarComoLeitor(pdv->CampoBusca(), codigo);
      return;
    }
    if (pdv->Cards().empty()) return;
    relogio->stop();
    std::printf("sonda-inicio %lld\n", AgoraMonotonico());
    std::fflush(stdout);
    // The database's opening on its worker, for the reader of the figure.
    std::fprintf(stderr, "sonda-abertura %lld ms\n", kv::core::DM().DuracaoAberturaMs());
    janela.DestruirComponentesEFechar();
  });
  relogio->start();
  return true;
}

}  // namespace kv::app
