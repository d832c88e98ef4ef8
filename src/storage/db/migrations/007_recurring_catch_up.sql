-- A catch-up that reaches back more than a year is not billed unasked:
-- 'waiting' until the user chooses, 'all' once they chose to bill every
-- missed period and until the schedule is back within the year.
ALTER TABLE recurring_templates ADD COLUMN catch_up TEXT CHECK (catch_up IN ('waiting', 'all'));
