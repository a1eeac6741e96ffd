// A short fuzzing run of the receipt tag language in every test run.
#include <gtest/gtest.h>

#include "support/fuzz_replay.h"

TEST(FuzzTags, MutatedLayoutsNeverCrashTheTagProcessor) {
  // Each seed covers another group of tags: alignment and cut, barcodes and QR code, QR settings
  // with page mode, logo with drawer and beep, and nested styles.
  const std::vector<std::string> sementes = {
      "<ce><n>MERCADO EXEMPLO</n></ce>\n</linha_dupla>\n<e>TOTAL R$ 12,50</e>\n</corte_total>",
      "<code128>7891000100103</code128><ean13>789100010010</ean13><qrcode>https://nfce.fazenda.sp.gov.br/?p=1|2|3</qrcode>",
      "<qrcode_tipo>2</qrcode_tipo><qrcode_largura>5</qrcode_largura><barra_mostrar>1</barra_mostrar>"
      "<mp_topo>40</mp_topo><mp_direcao>2</mp_direcao></mp_configurar><mp_inicio></mp_imprimir></mp_fim>",
      "<logo_imprimir>1</logo_imprimir><logo_kc1>32</logo_kc1></abre_gaveta></beep><ignorar_tags>x</ignorar_tags>",
      "<ad><da><a><in><s><c><i><e>texto</e></i></c></s></in></a></da></ad></zera></fb></fa>"};
  // Besides tag characters this string holds ESC and 0xC3, a UTF-8 lead byte that is malformed on
  // its own.
  kv::test::ReproduzirMutacoes(sementes, "<>/_0123456789abcdefnqrx \n\x1B\xC3", 3000);
  SUCCEED();
}
