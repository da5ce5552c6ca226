'''python3-dbusmock template: the desktop's address book service (Evolution
Data Server) with the personal address book, holding the vCards given as
the "vcards" parameter.'''

import dbus

BUS_NAME = 'org.gnome.evolution.dataserver.AddressBook10'
MAIN_OBJ = '/org/gnome/evolution/dataserver/AddressBookFactory'
MAIN_IFACE = 'org.gnome.evolution.dataserver.AddressBookFactory'
SYSTEM_BUS = False

BOOK_OBJ = '/org/gnome/evolution/dataserver/Subprocess/Backend/AddressBook/1/1'
BOOK_IFACE = 'org.gnome.evolution.dataserver.AddressBook'


def load(mock, parameters):
    mock.AddMethod(MAIN_IFACE, 'OpenAddressBook', 's', 'ss',
                   'if args[0] != "system-address-book":\n'
                   '    raise dbus.exceptions.DBusException("no such source",'
                   ' name="org.gnome.evolution.dataserver.Error.NoSuchBook")\n'
                   'ret = (%r, %r)' % (BOOK_OBJ, BUS_NAME))
    vcards = [str(card) for card in parameters.get('vcards', [])]
    mock.AddObject(BOOK_OBJ, BOOK_IFACE, {}, [
        ('Open', '', 'as', 'ret = []'),
        ('GetContactList', 's', 'as', 'ret = %r' % vcards),
        ('Close', '', '', ''),
    ])
