import { NavLink, useLocation } from "react-router";
import { useQuery } from "@tanstack/react-query";
import { Activity, FileMinus, FileText, Repeat, ScrollText, Settings, Users, type LucideIcon } from "lucide-react";
import logo from "../assets/logo.svg";
import { UpdateBanner } from "../components/UpdateBanner";
import { cn } from "../lib/cn";
import { queries } from "../lib/queries";
import { AppRoutes } from "./routes";

const links: { to: string; label: string; icon: LucideIcon }[] = [
  { to: "/customers", label: "Customers", icon: Users },
  { to: "/invoices", label: "Invoices", icon: FileText },
  { to: "/credit-notes", label: "Credit notes", icon: FileMinus },
  { to: "/recurring", label: "Recurring", icon: Repeat },
  { to: "/statements", label: "Statements", icon: ScrollText },
  { to: "/activity", label: "Activity", icon: Activity },
  { to: "/settings", label: "Settings", icon: Settings },
];

function Sidebar() {
  const { data: info } = useQuery(queries.appInfo());
  return (
    <nav aria-label="Main" className="flex w-[216px] shrink-0 flex-col border-r border-line bg-canvas">
      <div className="flex h-[72px] shrink-0 items-center px-5">
        <img src={logo} alt="Ledgora" className="h-8 w-auto" draggable={false} />
      </div>
      <ul className="flex flex-col gap-0.5 px-3 pt-2">
        {links.map(({ to, label, icon: Icon }) => (
          <li key={to}>
            <NavLink
              to={to}
              className={({ isActive }) =>
                cn(
                  "relative flex h-9 items-center gap-2.5 rounded-lg px-3 text-sm transition-colors",
                  isActive
                    ? "bg-paper font-medium text-ink shadow-[0_1px_2px_rgb(24_23_31/0.06),0_0_0_1px_rgb(24_23_31/0.04)]"
                    : "text-muted hover:bg-ink/[0.04] hover:text-ink",
                )
              }
            >
              {({ isActive }) => (
                <>
                  {isActive && (
                    <span
                      aria-hidden="true"
                      className="absolute top-2 bottom-2 left-0 w-[3px] rounded-r-full bg-accent"
                    />
                  )}
                  <Icon aria-hidden="true" className={cn("size-[17px]", isActive ? "text-accent" : "text-faint")} />
                  {label}
                </>
              )}
            </NavLink>
          </li>
        ))}
      </ul>
      <div className="mt-auto px-5 pb-4 text-[11.5px] text-faint">
        {info ? (
          <span>
            Ledgora <span data-field="version">{info.version}</span>
          </span>
        ) : (
          <span aria-hidden="true">&nbsp;</span>
        )}
      </div>
    </nav>
  );
}

/** The update banner over a row of the sidebar and the current screen. */
export function Frame() {
  const { pathname } = useLocation();
  return (
    <div className="flex h-full min-h-0 flex-col">
      <UpdateBanner />
      <div className="flex min-h-0 flex-1">
        <Sidebar />
        {/* A fresh scroll position per screen. */}
        <main key={pathname} className="min-w-0 flex-1 overflow-y-auto bg-paper">
          <AppRoutes />
        </main>
      </div>
    </div>
  );
}
