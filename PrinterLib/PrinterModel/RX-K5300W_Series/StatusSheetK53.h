// The served model's status sheet: its 19 categories and the fetch of one category with the
// model's "ss" command, one exchange per category and no retries.
#ifndef PRINTERLIB_STATUSSHEETK53_H
#define PRINTERLIB_STATUSSHEETK53_H

#include "StatusSheet.h"

namespace PrinterLib {

class StatusSheetK53 : public StatusSheet {
  public:
    StatusSheetK53() = default;
    ~StatusSheetK53() override;

    const CategoryList& CategotyDefinitionList() const override;

    // 0 with the category's items (an empty field gives an empty object); the exchange's code
    // when it fails; -101 for any answer but the OK form; -1 when an item cannot be converted;
    // -10000 when `result` does not hold an object. A record cut short by the end of the field
    // ends the walk and keeps the items before it.
    PIOErr GetCategoryInfo(printerIO::PrinterIOFacade& io, PRCL::PrclCommandSpec& spec,
                           const CategoryDefinition_t& category, Entry& result) const override;
};

}  // namespace PrinterLib

#endif  // PRINTERLIB_STATUSSHEETK53_H
