// Per printer family, tagged text and the exact bytes it must produce, with the counter's settings
// (48 columns, default spacing, 4 lines between receipts, UTF-8, QR model 2 / module 5 / level L).
// Every expectation starts with the family's initialisation sequence, sent once in front of the
// first transmission.
#include <gtest/gtest.h>

#include "printing/krv_esc_bematech.h"
#include "printing/krv_esc_pos_epson.h"
#include "printing_test_util.h"

using namespace kv::printing;
using namespace kv::printing::test;
using M = TKrvPosPrinterModelo;

namespace {

// One row of a table. The expected side is a std::string rather than a char pointer so that rows
// can join kCorte4 or kQrDados to literal text.
struct Caso {
  const char* entrada;
  std::string esperado;  // Hex() notation, without the initialisation prefix
};

// Sends every case through its own ImprimirTexto call, so a style or setting opened in one row is
// not expected to show up in the next. The expectation is prefix, blank, row text, parsed by
// Hex(); with an empty prefix that leaves a leading blank, which Hex() has to skip.
void Conferir(M modelo, const std::string& prefixo, const std::vector<Caso>& casos) {
  for (const Caso& c : casos) {
    ByteString obtido = ImprimirTexto(modelo, c.entrada);
    // Both sides go through ToHex so that a mismatch prints readable byte pairs instead of raw
    // control characters. EXPECT rather than ASSERT lets the remaining rows run after a failure,
    // and the model and input in the message tell which row it was.
    EXPECT_EQ(ToHex(obtido), ToHex(Hex(prefixo + " " + c.esperado))) << ModeloNome(modelo) << ": " << c.entrada;
  }
}

// The inner single quotes belong to the Hex() notation and mark literal characters, so this stands
// for ten bytes.
const std::string kQrDados = "'0123456789'";
// Each fed line is a blank plus a line feed, and the group repeated four times matches the 4 lines
// between receipts. It stands before the cut command wherever a family has one.
const std::string kCorte4 = "(20 0A)x4";

}  // namespace

// Styles share one mask byte: bold 08 and condensed 01 give 09, and closing condensed leaves 08.
// Padding fills 48 columns with the odd blank on the right, so 11 characters get 18 and 19, and
// text over 48 columns is cut. In condensed mode rules widen to 64 characters. The tagged
// bold-width case has 2 letters and 6 command bytes, hence 20 blanks on each side.
TEST(CommandSets, EscPosEpson) {
  // Barcode data is normalised first: 123-4567 loses its dash and is zero-filled to 12 digits,
  // 12345 becomes 012345. Subset C keeps digits only and packs pairs, so 12345 is sent as 01 17 2D
  // (1, 23, 45) after the two subset bytes, length 5. Out-of-range settings are clamped: bar width
  // 9 to 4, height 300 to FF, QR module 40 to 16, level 7 to 3. The QR length counts 3 extra
  // bytes, so 10 digits give 0D 00.
  Conferir(M::ppEscPosEpson, "1B 32",
           {
               {"<n>A</n>", "1B 21 08 'A' 1B 21 00"},
               {"<c><n>A</c>", "1B 21 01 1B 21 09 'A' 1B 21 08"},  // bold inside condensed
               {"<e>A</e><a>B</a><s>C</s>", "1B 21 20 'A' 1B 21 00 1B 21 10 'B' 1B 21 00 1B 21 80 'C' 1B 21 00"},
               {"<in>A</in>", "1D 42 01 'A' 1D 42 00"},
               {"<n><in>A", "1B 21 08 1D 42 01 'A'"},
               {"<i>A</i>", "'A'"},  // no italics: the tags vanish
               {"</fb>A</fa></fn>", "1B 4D 01 'A' 1B 4D 00 1B 21 00"},
               {"</ce></ad></ae>", "1B 61 01 1B 61 02 1B 61 00"},
               {"A</corte_parcial>", "'A' " + kCorte4 + " 1D 56 01"},
               {"</corte_total>", kCorte4 + " 1D 56 00"},
               {"</corte>", kCorte4 + " 1D 56 00"},
               {"</pular_linhas></lf></cr>", kCorte4 + " 20 0A 0D"},
               {"</abre_gaveta><abre_gaveta>2</abre_gaveta><abre_gaveta>x</abre_gaveta>",
                "1B 70 00 32 C8 1B 70 01 32 C8 1B 70 00 32 C8"},
               {"</beep>", "1B 28 41 05 00 61 64 01 32 32"},
               {"<ean13>7891234567895</ean13>", "1D 77 02 1D 68 32 1D 48 00 1D 6B 43 0C '789123456789'"},
               {"<ean13>123-4567</ean13>", "1D 77 02 1D 68 32 1D 48 00 1D 6B 43 0C '000001234567'"},
               {"<inter>12345</inter>", "1D 77 02 1D 68 32 1D 48 00 1D 6B 46 06 '012345'"},
               {"<code128>ABC</code128>", "1D 77 02 1D 68 32 1D 48 00 1D 6B 49 05 '{BABC'"},
               {"<code128>{A123</code128>", "1D 77 02 1D 68 32 1D 48 00 1D 6B 49 05 '{A123'"},
               {"<code128c>A1B2C</code128c>", "1D 77 02 1D 68 32 1D 48 00 1D 6B 49 03 7B 43 0C"},
               {"<code128c>12345</code128c>", "1D 77 02 1D 68 32 1D 48 00 1D 6B 49 05 7B 43 01 17 2D"},
               {"<barra_mostrar>1</barra_mostrar><barra_largura>9</barra_largura><barra_altura>300</barra_altura>"
                "<ean8>1234567</ean8>",
                "1D 77 04 1D 68 FF 1D 48 02 1D 6B 44 07 '1234567'"},
               {"<msi>123</msi>", "'123'"},
               {"<qrcode>0123456789</qrcode>",
                "1D 28 6B 04 00 31 41 32 00 1D 28 6B 03 00 31 43 05 1D 28 6B 03 00 31 45 30 "
                "1D 28 6B 0D 00 31 50 30 " +
                    kQrDados + " 1D 28 6B 03 00 31 51 30"},
               {"<qrcode_tipo>1</qrcode_tipo><qrcode_largura>40</qrcode_largura><qrcode_error>7</qrcode_error>"
                "<qrcode>A</qrcode>",
                "1D 28 6B 04 00 31 41 31 00 1D 28 6B 03 00 31 43 10 1D 28 6B 03 00 31 45 33 "
                "1D 28 6B 04 00 31 50 30 'A' 1D 28 6B 03 00 31 51 30"},
               {"</logo>", "1D 28 4C 06 00 30 45 20 20 01 01"},
               {"<logo_imprimir>0</logo_imprimir></logo>A", "'A'"},
               {"<logo_kc1>49</logo_kc1><logo_kc2>0</logo_kc2><logo_fatorx>2</logo_fatorx></logo>", "1C 70 01 01"},
               {"<mp></mp_imprimir></mp>", "1B 4C 1B 0C 1B 0C 1B 53"},
               {"<mp_direcao>3</mp_direcao><mp_esquerda>10</mp_esquerda><mp_topo>20</mp_topo>"
                "<mp_largura>300</mp_largura><mp_altura>400</mp_altura><mp_espaco>30</mp_espaco></mp_configurar>",
                "1B 54 01 1B 33 1E 1B 57 0A 00 14 00 2C 01 90 01"},
               {"<mp_pos>5,300</mp_pos><mp_pos>7</mp_pos>", "1B 24 05 00 1D 24 2C 01 1B 24 07 00 1D 24 00 00"},
               {"<bmp>1111</bmp>", "1D 28 4C 0B 00 30 70 30 01 01 31 04 00 01 00 F0 1D 28 4C 02 00 30 32"},
               {"</linha_simples>", "('-')x48"},
               {"<c></linha_dupla></c></linha_simples>", "1B 21 01 ('=')x64 1B 21 00 ('-')x48"},
               {"<ce>0123456789</ce>", "(20)x19 '0123456789' (20)x19"},
               {"<ce>01234567890</ce>", "(20)x18 '01234567890' (20)x19"},
               {"<ae>AB</ae><ad>AB</ad>", "'AB' (20)x46 (20)x46 'AB'"},
               {"<ad>012345678901234567890123456789012345678901234567890123456789</ad>",
                "'012345678901234567890123456789012345678901234567'"},
               {"<ce><e>AB</e></ce>", "(20)x20 1B 21 20 'AB' 1B 21 00 (20)x20"},  // padding counts command bytes
               {"linha 1\nlinha 2", "'linha 1' 0A 'linha 2'"},
           });
}

// Unlike the first table, italics exist here as bit 40 of the style byte, so bold plus italic is
// 48. The picture is sent by columns: the single row 1111 is filled up to 8 columns, giving four
// bytes of 80 (top dot set) and four of 00.
TEST(CommandSets, CustomPos) {
  // Beep and page mode have no command in this family, so their tags vanish and only the text
  // remains. A QR module width of 1 is raised to 2.
  Conferir(M::ppCustomPos, "1B 32",
           {
               {"<i>A</i>", "1B 21 40 'A' 1B 21 00"},
               {"<n><i>A", "1B 21 08 1B 21 48 'A'"},
               {"<c>A</c>", "1B 21 01 'A' 1B 21 00"},
               {"</corte_total>", kCorte4 + " 1B 69"},
               {"</corte_parcial>", kCorte4 + " 1B 6D"},
               {"</beep><mp>A</mp></mp_configurar>", "'A'"},
               {"<qrcode>0123456789</qrcode>",
                "1D 28 6B 03 00 31 41 00 1D 28 6B 03 00 31 42 05 1D 28 6B 03 00 31 45 00 "
                "1D 28 6B 0D 00 31 50 31 " +
                    kQrDados + " 1D 28 6B 03 00 31 51 31"},
               {"<qrcode_largura>1</qrcode_largura><qrcode_tipo>1</qrcode_tipo><qrcode>A</qrcode>",
                "1D 28 6B 03 00 31 41 01 1D 28 6B 03 00 31 42 02 1D 28 6B 03 00 31 45 00 "
                "1D 28 6B 04 00 31 50 31 'A' 1D 28 6B 03 00 31 51 31"},
               {"<logo_kc1>1</logo_kc1><logo_kc2>0</logo_kc2></logo>", "1C 70 01 00"},
           });
  // Texts that already hold the initialisation sequence (the picture restores the spacing at its
  // end) or that are exactly the reset command are sent without the prefix.
  Conferir(M::ppCustomPos, "",
           {
               // A picture of one row comes in one 8-dot band.
               {"<bmp>1111</bmp>", "1B 33 10 1B 2A 01 08 00 80 80 80 80 00 00 00 00 0A 1B 32"},
           });
  // The same model starts with 1B 32 1C 2E in its own table; a text that is nothing but the reset
  // gets neither part of it.
  Conferir(M::ppEscSunmi, "", {{"</reset>", "1B 40 1B 4D 00"}});
  // The program's own example: spacing 0, 4 lines between receipts, UTF-8.
  EXPECT_EQ(ToHex(ImprimirTexto(M::ppCustomPos, "</zera><c></ce>ABC</corte_total>")),
            ToHex(Hex("1B 40 1B 32 1B 21 01 1B 61 01 41 42 43 (20 0A)x4 1B 69")));
}

// These families reuse much of the command set checked in the first test, so the tables
// concentrate on the bytes where they depart from it.
TEST(CommandSets, EpsonDerivedFamilies) {
  const std::string qrAB = "'AB'";
  // Subset C is not supported, so its digits come out as plain text, while plain Code 128 goes out
  // without a subset prefix. The first QR command depends on the alignment in force: 30 by
  // default, 31 after the centring tag.
  Conferir(M::ppEscDiebold, "1B 32",
           {
               {"<i>A</i>", "1B 34 'A' 1B 35"},
               {"<code128c>12</code128c>", "'12'"},
               {"<code128>12</code128>", "1D 77 02 1D 68 32 1D 48 00 1D 6B 49 02 '12'"},
               {"<qrcode>AB</qrcode>",
                "1B 28 6B 03 00 31 42 30 1B 28 6B 03 00 31 43 05 1B 28 6B 03 00 31 45 30 1B 28 6B 05 00 31 50 30 " +
                    qrAB + " 1B 28 6B 03 00 31 51 30"},
               {"</ce><qrcode>AB</qrcode>",
                "1B 61 01 1B 28 6B 03 00 31 42 31 1B 28 6B 03 00 31 43 05 1B 28 6B 03 00 31 45 30 "
                "1B 28 6B 05 00 31 50 30 " +
                    qrAB + " 1B 28 6B 03 00 31 51 30"},
               {"</logo>", "1D 30 39 00"},
               {"<logo_kc1>49</logo_kc1><logo_kc2>53</logo_kc2></logo>", "1D 30 39 09"},
           });
  // The picture row keeps the prefix although it ends in 1B 32: this family's sequence is 1B 32 1C
  // 2E, and the text does not contain it whole.
  Conferir(M::ppEscPosStar, "1B 32 1C 2E",
           {
               {"</abre_gaveta>", "10 14 01 00 06"},
               {"</beep>", "1B 1D 07 01 02 05"},
               {"<bmp>1111</bmp>", "1B 33 10 1B 2A 01 08 00 80 80 80 80 00 00 00 00 1B 32"},
           });
  // QR level travels as a letter (4C for L, 4D for M) and the length is the bare data size, 02 00
  // for two bytes. Module 12 is capped at 8. The total cut sends 1D 56 01, the value the first
  // table uses for a partial cut.
  Conferir(M::ppEscZJiang, "1B 32",
           {
               {"<qrcode>AB</qrcode>", "1B 5A 00 4C 05 02 00 " + qrAB},
               {"<qrcode_largura>12</qrcode_largura><qrcode_error>1</qrcode_error><qrcode>AB</qrcode>",
                "1B 5A 00 4D 08 02 00 " + qrAB},
               {"</corte_total>", kCorte4 + " 1D 56 01"},
               {"</beep>", "1B 42 01 03"},
               {"<mp>A</mp>", "'A'"},
           });
  // Shares the beep of the family above but not its cut value, which is 00 here.
  Conferir(M::ppEscGPrinter, "1B 32", {{"</beep>", "1B 42 01 03"}, {"</corte_total>", kCorte4 + " 1D 56 00"}});
  // The level is sent one higher than the setting, so 0 becomes 01 and 3 becomes 04. Module 16 is
  // capped at 14 (0E).
  Conferir(M::ppEscDatecs, "1B 32",
           {
               {"<qrcode>AB</qrcode>", "1D 53 00 1D 51 06 05 01 02 00 " + qrAB},
               {"<qrcode_largura>16</qrcode_largura><qrcode_error>3</qrcode_error><qrcode>AB</qrcode>",
                "1D 53 00 1D 51 06 0E 04 02 00 " + qrAB},
               {"</beep>", "07"},
           });
  // Font B is produced with the condensed bit of the style byte, so both tags give the same 1B 21
  // 01.
  Conferir(M::ppEscSunmi, "1B 32 1C 2E",
           {
               {"</fb>A</fa>", "1B 21 01 'A' 1B 21 00"},
               {"<c>A", "1B 21 01 'A'"},
               {"</logo><logo_kc1>1</logo_kc1>A", "'1A'"},  // no stored logos: the block's text stays
               {"<qrcode>AB</qrcode>",
                "1D 28 6B 04 00 31 41 00 00 1D 28 6B 03 00 31 43 05 1D 28 6B 03 00 31 45 30 1D 28 6B 05 00 31 50 30 " +
                    qrAB + " 1D 28 6B 03 00 31 51 30"},
               {"</beep>", "1B 1D 07 31 02 05"},
           });
}

TEST(CommandSets, BematechElginDarumaEscP2AndText) {
  const std::string bemaInit = "1D F9 20 00 1B 32 1B 74 08";
  // Styles are separate on and off commands here, not one mask, so the tag that restores normal
  // text needs three commands in a row. The subset C tag leaves its digits as text, though the
  // same digits under plain Code 128 become a barcode.
  Conferir(M::ppEscBematech, bemaInit,
           {
               {"<n>A</n><c>B</c><e>C</e>", "1B 45 'A' 1B 46 1B 0F 'B' 1B 48 1B 57 01 'C' 1B 57 00"},
               {"<a>A</a><i>B</i></fn>", "1B 64 01 'A' 1B 64 00 1B 34 'B' 1B 35 1B 21 00 1B 48 1B 35"},
               {"</corte_total></abre_gaveta>", kCorte4 + " 1B 77 1B 76 C8"},
               {"<qrcode>AB</qrcode>", "1D 6B 51 00 0A 00 01 02 00 'AB'"},
               {"<code128c>1234</code128c><code128>1234</code128>",
                "'1234' 1D 77 02 1D 68 32 1D 48 00 1D 6B 49 04 '1234'"},
               {"</logo><logo_kc1>48</logo_kc1><logo_kc2>51</logo_kc2></logo>", "1C 70 01 00 1C 70 03 00"},
               {"<mp>A", "'A'"},
           });
  // Starts with the same sequence as the table above but builds its own QR command: the level is a
  // letter (4C, or 51 for setting 2) and a NUL ends the data instead of a length.
  Conferir(M::ppEscVox, bemaInit,
           {
               {"<qrcode>AB</qrcode>", "1D 6F 00 05 00 02 1D 6B 0B 4C 41 2C 'AB' 00"},
               {"<qrcode_error>2</qrcode_error><qrcode>AB</qrcode>", "1D 6F 00 05 00 02 1D 6B 0B 51 41 2C 'AB' 00"},
               {"<abre_gaveta>2</abre_gaveta>", "1B 76 6E C8"},
           });
  // The configuration command is 42 bytes long, two command bytes and 40 positions, of which only
  // the 31st is set; the line spacing follows it.
  const std::string darumaInit = "1B C6 ('X')x30 '1' ('X')x9 1B 32";
  // Barcodes carry no length and end at 00. Width 1 is raised to 2 and height 30 to 50 (32). The
  // QR length counts 2 extra bytes, so two characters give 04 00. Drawer 2 sends a command without
  // a drawer number.
  Conferir(M::ppEscDaruma, darumaInit,
           {
               {"<n>A</n></ce>", "1B 45 'A' 1B 46 1B 6A 01"},
               {"<ean13>789</ean13>", "1B 62 01 02 32 00 '000000000789' 00"},
               {"<barra_largura>1</barra_largura><barra_altura>30</barra_altura><code128>AB</code128>",
                "1B 62 05 02 32 00 'AB' 00"},
               {"<qrcode>AB</qrcode>", "1B 81 04 00 05 00 'AB'"},
               {"</logo><abre_gaveta>2</abre_gaveta></corte_total>", "16 08 16 09 1B 70 " + kCorte4 + " 1B 6D"},
               {"<c></linha_simples>", "1B 0F ('-')x64"},
           });
  // Alignment, cuts and codes have no effect, so centred text gets no padding and barcode data
  // passes through without zero filling.
  Conferir(M::ppEscEpsonP2, "1B 32",
           {
               {"<ce>AB</ce><n>A</n>", "'AB' 1B 47 'A' 1B 48"},
               {"</corte_total><ean13>123</ean13><qrcode>Q</qrcode>", "'123Q'"},
           });
  // Plain text drops all commands but still prepares the content: the EAN data is zero-filled to
  // 12 digits and the cut tag still feeds its four lines.
  Conferir(M::ppTexto, "", {{"<n>A</n><qrcode>AB</qrcode><ean13>1</ean13></corte_total>", "'AAB000000000001' (20 0A)x4"}});
}

// Calls the command builders directly, without tagged text, so no initialisation prefix appears in
// these results.
TEST(CommandSets, DirectCommandsOfTheParts) {
  TKrvPosPrinter p;
  ConfigurarBalcao(p, M::ppEscPosEpson);
  TKrvPosPrinterClass* cs = p.PosPrinter();
  EXPECT_EQ(ToHex(cs->ComandoEspacoEntreLinhas(30)), "1B 33 1E");
  EXPECT_EQ(ToHex(cs->ComandoPuloLinhas(3)), "20 0A 20 0A 20 0A");
  // UTF-8 yields no command at all in this family, whereas 852 selects table 12 hex.
  EXPECT_EQ(cs->ComandoPaginaCodigo(TKrvPosPaginaCodigo::pcUTF8), "");
  EXPECT_EQ(ToHex(cs->ComandoPaginaCodigo(TKrvPosPaginaCodigo::pc852)), "1B 74 12");
  // The simple builder ignores the subset: 1234 is sent as four characters with length 4, not
  // packed into pairs.
  EXPECT_EQ(ToHex(MontarCodBarrasCode128Simples("<code128c>", "1234", false, 0, 0)),
            "1D 77 02 1D 68 32 1D 48 00 1D 6B 49 04 31 32 33 34");
  // A height of -5 becomes 1, while the 0 in the call above gives the default 50 (32). The 17
  // characters compared are the first six bytes in hex with their blanks.
  EXPECT_EQ(ToHex(MontarCodBarrasEscPos("<ean13>", "7891234567895", false, -5, 0)).substr(0, 17), "1D 77 02 1D 68 01");
  // An unknown tag hands the data back with no commands around it.
  EXPECT_EQ(MontarCodBarrasEscPos("<nada>", "X", false, 0, 0), "X");
  // A code longer than the length byte can count is cut, never spilled into the stream.
  EXPECT_EQ(MontarCodBarrasEscPos("<code128>", std::string(300, 'A'), false, 0, 0).size(), 13u + 255u);
  EXPECT_EQ(ToHex(cs->ComandoGaveta(0)), "1B 70 00 32 C8");

  // Cheque unit.
  EXPECT_EQ(ToHex(cs->ComandoCarregaCheque(false, 30)),
            "1B 3D 01 1B 66 00 2C 1B 4A 00 1D 28 47 02 00 30 04 1D 28 47 02 00 54 01");
  EXPECT_EQ(ToHex(cs->ComandoEjetarCheque()), "10 05 03 18 1B 53 1C 61 32 0C");

  // QR data lengths where the two-byte length changes its high byte.
  for (auto [n, hex] : {std::pair{252, "FF 00"}, std::pair{253, "00 01"}, std::pair{7086, "B1 1B"}}) {
    // Offset 25 skips the model, module and level commands (9 + 8 + 8 bytes). The length is the
    // data size plus 3, low byte first: 252 gives 255 (FF 00), 253 gives 256 (00 01), 7086 gives
    // 7089 (B1 1B).
    ByteString q = cs->ComandoQrCode(std::string(static_cast<size_t>(n), '1'));
    EXPECT_EQ(ToHex(q.substr(25, 8)), "1D 28 6B " + std::string(hex) + " 31 50 30") << n;
  }
  // Daruma chooses a stronger level and module only above 256 bytes.
  TKrvPosPrinter d256;
  ConfigurarBalcao(d256, M::ppEscDaruma);
  d256.ConfigQRCode.SetLarguraModulo(3);
  // The length counts 2 extra bytes, so 256 gives 258, sent as 02 01. Level 00 and module 3 stay
  // as configured.
  EXPECT_EQ(ToHex(d256.PosPrinter()->ComandoQrCode(std::string(256, 'A')).substr(0, 6)), "1B 81 02 01 03 00");
  EXPECT_EQ(d256.ConfigQRCode.LarguraModulo(), 3);

  // Daruma with a QR code of 300 bytes raises the module to 4 for the next commands.
  TKrvPosPrinter d;
  ConfigurarBalcao(d, M::ppEscDaruma);
  d.ConfigQRCode.SetLarguraModulo(3);
  // Building the command also changes the printer's configuration, so this call has to come before
  // the check of the stored module. The command itself still carries module 3, with length 302 (2E
  // 01) and level 4D.
  ByteString qr = d.PosPrinter()->ComandoQrCode(std::string(300, 'A'));
  EXPECT_EQ(ToHex(qr.substr(0, 6)), "1B 81 2E 01 03 4D");
  EXPECT_EQ(d.ConfigQRCode.LarguraModulo(), 4);
  // ToHex writes two digits per byte with a blank between bytes, hence three characters for each
  // of the 42 bytes less one.
  EXPECT_EQ(ToHex(TKrvEscDaruma::ComandoConfiguracaoDaruma('0')).size(), 42u * 3 - 1);
  // Daruma's barcode data ends at a NUL: one inside the data is left out, not sent as the end.
  EXPECT_EQ(ToHex(d.PosPrinter()->ComandoCodBarras("<code128>", Hex("'A' 00 'B' 00"))), "1B 62 05 02 32 00 41 42 00");

  // Bematech drawer 2 takes the longer pulse.
  TKrvPosPrinter b;
  ConfigurarBalcao(b, M::ppEscBematech);
  b.ConfigGaveta.TempoON = 50;
  b.ConfigGaveta.TempoOFF = 40;
  // ON is 50 and OFF is 40, so 50 (32) is sent.
  EXPECT_EQ(ToHex(b.PosPrinter()->ComandoGaveta(2)), "1B 80 32");
  // Builds the family class directly on a printer configured for another model; the result carries
  // only the spacing passed in, 20 (14).
  EXPECT_EQ(ToHex(TKrvEscEpsonP2(&b).ComandoEspacoEntreLinhas(20)), "1B 30 14");

  // Star: code page and drawer pulse.
  TKrvPosPrinter s;
  ConfigurarBalcao(s, M::ppEscPosStar);
  EXPECT_EQ(ToHex(s.PosPrinter()->ComandoPaginaCodigo(TKrvPosPaginaCodigo::pc850)), "1C 2E 1B 74 02");
  s.ConfigGaveta.TempoOFF = 30;
  // Lowering the OFF time to 30 brings the last byte down from the 06 of the tag table to 00.
  EXPECT_EQ(ToHex(s.PosPrinter()->ComandoGaveta(1)), "10 14 01 00 00");
}

TEST(CommandSets, StoredLogos) {
  TKrvPosPrinter p;
  ConfigurarBalcao(p, M::ppEscPosEpson);
  TKrvPosPrinterClass* cs = p.PosPrinter();
  // Key-code store: GS ( L for a body up to 65,535 bytes, GS 8 L above.
  ByteString pequeno = cs->ComandoGravarLogoRasterStr(std::string(30000, '\xFF'), 600, 400);
  // The body is 11 parameter bytes plus 30000 of picture (600 / 8 x 400), 30011 or 3B 75 low byte
  // first. Width and height follow in dots, 58 02 and 90 01.
  EXPECT_EQ(ToHex(pequeno.substr(0, 16)), "1D 28 4C 3B 75 30 43 30 20 20 01 58 02 90 01 31");
  EXPECT_EQ(pequeno.size(), 5u + 11u + 30000u);
  ByteString grande = cs->ComandoGravarLogoRasterStr(std::string(135000, '\0'), 1200, 900);
  // 135000 picture bytes plus 11 make 135011, which no longer fits two bytes, so the length takes
  // four: 63 0F 02 00.
  EXPECT_EQ(ToHex(grande.substr(0, 7)), "1D 38 4C 63 0F 02 00");
  EXPECT_EQ(ToHex(cs->ComandoApagarLogo()), "1D 28 4C 04 00 30 42 20 20");

  p.ConfigLogo.KeyCode1 = 10;
  try {
    cs->ComandoLogo();
    // Without this line a call that does not throw would pass unnoticed. FAIL also returns from
    // the test, so the checks below it would not run.
    FAIL();
  } catch (const EPosPrinterException& e) {
    EXPECT_STREQ(e.what(), "KeyCode1 deve estar entre 32 a 126");
  }

  // Legacy single-number commands (KeyCode2 0).
  p.ConfigLogo.KeyCode2 = 0;
  // 31 hex is the character 1, and the commands below carry it as logo number 1.
  p.ConfigLogo.KeyCode1 = 0x31;
  // Erasing in this mode means storing a blank picture over the old one: 1 x 1 units of 8 dots,
  // eight zero bytes.
  EXPECT_EQ(ToHex(cs->ComandoApagarLogo()), "1C 71 01 01 00 01 00 00 00 00 00 00 00 00 00");
  // 16 x 8 dots: FS q counts 2 x 1 units of 8 dots and takes 16 columns of one byte.
  ByteString legado = cs->ComandoGravarLogoRasterStr(Hex("(FF 00)x8"), 16, 8);
  // The input goes row by row and the command column by column. Eight rows of FF 00 are a black
  // left half, so the output is eight full columns followed by eight empty ones.
  EXPECT_EQ(ToHex(legado), ToHex(Hex("1C 71 01 02 00 01 00 (FF)x8 (00)x8")));
  p.ConfigLogo.KeyCode1 = 32;
  // Key code 32 is refused for storing, yet the print command on the next line accepts it and
  // sends it unchanged as 20.
  EXPECT_THROW(cs->ComandoGravarLogoRasterStr("", 1, 1), EPosPrinterException);
  EXPECT_EQ(ToHex(cs->ComandoLogo()), "1C 70 20 00");

  // CustomPos, ZJiang, Datecs, Bematech only take key codes 1 and 0.
  struct {
    M modelo;
    const char* msg;
  } recusas[] = {{M::ppCustomPos, "Custom apenas aceitas KeyCode1=1, KeyCode2=0"},
                 {M::ppEscZJiang, "EscZJiang apenas aceitas KeyCode1=1, KeyCode2=0"},
                 {M::ppEscDatecs, "EscDatecs apenas aceitas KeyCode1=1, KeyCode2=0"}};
  for (auto& r : recusas) {
    TKrvPosPrinter q;
    // A fresh printer per model keeps the default key codes, which is the combination that must be
    // refused.
    ConfigurarBalcao(q, r.modelo);
    try {
      q.PosPrinter()->ComandoLogo();
      // Returns from the whole test, not just this round, so the models after a missing exception
      // are not checked.
      FAIL() << r.msg;
    } catch (const EPosPrinterException& e) {
      EXPECT_STREQ(e.what(), r.msg);
    }
  }
  TKrvPosPrinter c;
  ConfigurarBalcao(c, M::ppCustomPos);
  // Storing is refused as well as printing, and the empty picture data is no obstacle to reaching
  // that check.
  EXPECT_THROW(c.PosPrinter()->ComandoGravarLogoRasterStr("", 1, 1), EPosPrinterException);
  TKrvPosPrinter b;
  ConfigurarBalcao(b, M::ppEscBematech);
  try {
    // Erasing is the refused operation here; printing with the default key codes works in this
    // family, as its tag table shows.
    b.PosPrinter()->ComandoApagarLogo();
    FAIL();
  } catch (const EPosPrinterException& e) {
    EXPECT_STREQ(e.what(), "Bematech apenas aceitas KeyCode1=1, KeyCode2=0");
  }
}
