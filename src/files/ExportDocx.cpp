// "Microsoft Word": an Office Open XML document in a zip container made with libzip: the
// header line and the date, a table with grid lines whose bold header row repeats on every
// page, and the footer line.

#include <zip.h>

#include <memory>

#include "files/ExportRender.h"

namespace exportrender {

namespace {

constexpr const char* kContentTypes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/word/document.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
    "</Types>";

// The package relationship that names word/document.xml as the office document.
constexpr const char* kRelationships =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"word/document.xml\"/>"
    "</Relationships>";

// Runs of text with tabs and line breaks as Word marks them.
std::string Runs(std::string_view text, bool bold) {
  // All the text goes into one run, so bold covers all of it. Text between breaks goes into w:t
  // with space preserved, so leading and trailing blanks survive. "a\r\nb\tc" gives a, a break, b,
  // a tab, c.
  const std::string props = bold ? "<w:rPr><w:b/></w:rPr>" : "";
  std::string out = "<w:r>" + props;
  std::string pending;
  const auto flush = [&] {
    if (!pending.empty()) out += "<w:t xml:space=\"preserve\">" + MarkupText(pending) + "</w:t>";
    pending.clear();
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\t' || c == '\r' || c == '\n') {
      flush();
      // The LF of a CR LF is skipped so the pair gives one break; a lone CR or LF gives one too.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += c == '\t' ? "<w:tab/>" : "<w:br/>";
    } else {
      pending.push_back(c);
    }
  }
  flush();
  return out + "</w:r>";
}

std::string Paragraph(std::string_view text, bool bold, bool right = false) {
  return std::string("<w:p>") + (right ? "<w:pPr><w:jc w:val=\"right\"/></w:pPr>" : "") + Runs(text, bold) + "</w:p>";
}

std::string Document(const TExportDocument& d) {
  std::string body = Paragraph(d.Header, true) + Paragraph(CreatedLine(d), false);
  // Without fields no table is written; header, date line and footer still are.
  if (!d.Fields.empty()) {
    body +=
        "<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/><w:tblBorders>"
        "<w:top w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"000000\"/>"
        "<w:left w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"000000\"/>"
        "<w:bottom w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"000000\"/>"
        "<w:right w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"000000\"/>"
        "<w:insideH w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"000000\"/>"
        "<w:insideV w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"000000\"/>"
        "</w:tblBorders></w:tblPr><w:tblGrid>";
    // One gridCol per field and no widths, together with the automatic table width above, so no
    // column width is fixed here.
    for (size_t f = 0; f < d.Fields.size(); ++f) body += "<w:gridCol/>";
    // tblHeader marks this first row as the header that repeats on every page.
    body += "</w:tblGrid><w:tr><w:trPr><w:tblHeader/></w:trPr>";
    for (const auto& f : d.Fields) body += "<w:tc>" + Paragraph(f.Caption, true) + "</w:tc>";
    body += "</w:tr>";
    for (const auto& row : d.Rows) {
      body += "<w:tr>";
      for (size_t f = 0; f < row.size(); ++f)
        body += "<w:tc>" + Paragraph(row[f], false, d.Fields[f].Kind == TColumnKind::Number) + "</w:tc>";
      body += "</w:tr>";
    }
    body += "</w:tbl>";
  }
  body += Paragraph(d.Footer, false);
  // A4 in twentieths of a point: 11906 × 16838 is 210 × 297 mm, margins of 1134 are 20 mm and the
  // header and footer distances of 709 are 12.5 mm.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
         "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" +
         body +
         "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
         "<w:pgMar w:top=\"1134\" w:right=\"1134\" w:bottom=\"1134\" w:left=\"1134\" w:header=\"709\" "
         "w:footer=\"709\" w:gutter=\"0\"/></w:sectPr></w:body></w:document>";
}

struct TSourceFree {
  // Frees our own reference to the memory source.
  void operator()(zip_source_t* s) const { zip_source_free(s); }
};

}  // namespace

// Builds the zip in memory. An empty buffer source is opened as an archive and the three parts are
// added. zip_close writes the archive into that source, which is then read back into bytes. Each
// failure sets error and returns false, and the unique_ptr releases our source reference on every
// return.
bool Docx(const TExportDocument& d, std::string& bytes, std::string& error) {
  const std::string document = Document(d);
  const std::pair<const char*, const std::string> parts[] = {
      {"[Content_Types].xml", kContentTypes}, {"_rels/.rels", kRelationships}, {"word/document.xml", document}};

  zip_error_t ze;
  zip_error_init(&ze);
  std::unique_ptr<zip_source_t, TSourceFree> memory(zip_source_buffer_create(nullptr, 0, 0, &ze));
  // When the buffer source could not be made, archive stays null and the same error path reports
  // ze.
  zip_t* archive = memory ? zip_open_from_source(memory.get(), ZIP_TRUNCATE, &ze) : nullptr;
  if (!archive) {
    error = std::string("cannot make the document container: ") + zip_error_strerror(&ze);
    zip_error_fini(&ze);
    return false;
  }
  zip_error_fini(&ze);
  // The archive takes a reference of its own; ours keeps the written bytes after closing.
  zip_source_keep(memory.get());
  for (const auto& [name, text] : parts) {
    // With 0 as the last argument libzip does not free the text and reads it at zip_close; parts
    // outlives that.
    zip_source_t* part = zip_source_buffer(archive, text.data(), text.size(), 0);
    if (!part || zip_file_add(archive, name, part, ZIP_FL_ENC_UTF_8) < 0) {
      // A part that zip_file_add did not take is still ours, so it is freed here.
      zip_source_free(part);
      // The message is taken before zip_discard frees the archive it belongs to.
      error = std::string("cannot add ") + name + ": " + zip_strerror(archive);
      zip_discard(archive);
      return false;
    }
  }
  if (zip_close(archive) != 0) {
    error = std::string("cannot write the document container: ") + zip_strerror(archive);
    zip_discard(archive);
    return false;
  }
  zip_stat_t st;
  // After zip_close the source holds the finished archive: its size comes from zip_source_stat and
  // its bytes from a single read.
  if (zip_source_stat(memory.get(), &st) != 0 || zip_source_open(memory.get()) != 0) {
    error = "cannot read the document container back";
    return false;
  }
  bytes.assign(st.size, '\0');
  const zip_int64_t n = zip_source_read(memory.get(), bytes.data(), st.size);
  zip_source_close(memory.get());
  if (n != static_cast<zip_int64_t>(st.size)) {
    error = "cannot read the document container back";
    return false;
  }
  return true;
}

}  // namespace exportrender
